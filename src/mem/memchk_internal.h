// The memory checker's records, shared by its record keeping (memchk.cpp) and
// its log and reports (memchk_report.cpp). Nothing outside src/mem/memchk*
// and the checker's tests may touch these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kvx::memchk {

// Allocation record flags.
enum : uint32_t {
  kRecFalseLeak = 1,  // meant to live until the process ends
  kRecGuarded = 2,    // the block carries guard words: the caller's address is 8 bytes in
};

struct Record {
  uint32_t flags;
  Record *next;
  size_t size;       // the whole system block, guard words included
  int32_t line;
  void *addr;        // start of the system block
  const char *file;
  void *owner;
};

struct Node {
  uint32_t flags;
  Node *next, *prev;
  Record *head;
  void *owner;       // the pool segment the blocks lie in, or null for direct allocations
};

#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(Record) == 28 && sizeof(Node) == 20);
#endif

// Checker option flags.
enum : uint32_t { kFlagAppend = 1, kFlagLogUnavailable = 2 };

struct Checker {
  int32_t line, lastLine;
  const char *file, *lastFile;
  FILE *log;
  uint32_t falseLeak;
  char filter[50];
  uint32_t flags;
  uint16_t filterLen;
};

inline constexpr size_t kGuardLen = 8;
inline constexpr int kRecordLine = 1850;  // the checker's own records, as its reports name them
inline constexpr int kNodeLine = 1915;

// Everything the checker keeps between calls, but the state word; zero at
// load, and a reset assigns {}.
struct State {
  Checker chk;
  uint16_t options[5];   // by option index 1..4
  bool stompSeen;        // some guard word was found damaged
  Node *nodes;           // owner nodes, each with its allocation records
  Record *freeRecords;   // reuse lists: dropped while active, freed by the stop
  Node *freeNodes;
  Record *retained;      // blocks still out at a guarding stop, kept for their frees
  bool listsDamaged;     // a record or node of our own was overwritten: its links are suspect
  uint32_t calls;        // calls of memchkAlloc and memchkFree
  uint32_t sweepCount;
  int traceNumber;
  bool inReport;         // a stomp report is being written
};
extern State g_state;

// Guard words: 0 intact, 1 prefix damaged, 2 suffix damaged, 3 both. Any
// damage sets the stomp-seen flag.
int guardCheck(const void *block, size_t size);
int itemCheck(const void *item, size_t size);  // a record or node of the checker's own

// The printf dialect the checker's log formats are checked against: the
// build names gnu_printf where the runtime's own printf is not C99's.
#ifndef KVX_PRINTF_ARCHETYPE
#define KVX_PRINTF_ARCHETYPE printf
#endif
#define KVX_PRINTF_LIKE(f, a) __attribute__((format(KVX_PRINTF_ARCHETYPE, f, a)))

// The log and the reports.
bool logOpen(bool forTrace);
void logPrintf(const char *fmt, ...) KVX_PRINTF_LIKE(1, 2);
void logClose();           // with the stop line when a log is open
void memchkTimeText(int32_t t, char *out);  // 24 characters and a NUL, no newline ("" for a bad time)
void stompReport();
void leakReport();
void stompFound();         // halt; report to the log, or through msgd when it cannot be opened
void stompMessage();       // the msgd line that tells the user
void dropRecord(Node *node, Record **link);  // unlink and give back a record; the node too once empty

}  // namespace kvx::memchk
