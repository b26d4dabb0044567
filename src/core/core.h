// The process-wide records of start-up: the system-globals block, the
// registry through which the message code finds its context, start-up itself
// and the stub set of operations that have fixed, trivial bodies here.
#pragma once
#include <cstdint>

#include "mem/pool.h"

namespace kvx {

// The fixed record handed as a context argument to the file layer, the
// environment lookup, the file search and the writer callbacks.
struct SysGlobals {
  char *installDir;        // cached install directory; null until first needed
  char *searchDir2;        // second search directory (nothing sets it)
  char *searchDir3;        // third search directory (nothing sets it)
  Pool *globalPool;        // the global pool
  char *msgFilePath;       // where the catalog was first found
  uint32_t writeErrorSeen; // set once writeit has reported a write failure
};
extern SysGlobals *g_sysGlobals;  // points at the block from load on

// Registry of process-wide records found by key.
struct RegistryRecord {
  RegistryRecord *next, *prev;          // the head's circular list
  RegistryRecord *procNext, *procPrev;  // every record of the process
  RegistryRecord **owner;               // the head it was created under
  int32_t key;                          // -1: serves every caller
  void (*cleanup)(void *);
  void *payload;                        // follows the header
  uint32_t userWord;
};
extern RegistryRecord *g_contextHead;   // the message context's head
extern RegistryRecord *g_processRecords; // current record of the list of every record

void *registryCreate(const void *tmpl, RegistryRecord **head, void (*cleanup)(void *), uint32_t userWord,
                     uint32_t payloadSize);
void *registryFind(RegistryRecord **head);

// Start-up, in order: globals block, message context with the library's
// hooks, global pool. Run on process attach only. Without a context (no
// memory at start-up) every message operation returns at once: the formatter
// gives an empty text and flags 0, the routing reports the message dropped.
void coreStartup();
void coreResetForTests();          // tests only: frees the records, runs start-up again

// The stub set.
int stubInterruptCheck(void *a, void *b);        // 0: carry on
void stubStop(uint32_t kind, int code);          // nothing
void stubDisplayStatus(int number, int shown);   // nothing
int stubTraceCheck(int level, int a, int b, int c);  // 0: no tracing
void stubTraceEnd();
void stubLastResortWriter(const char *text, int length);  // drops the text
void stubCatalogOpened(int fd);
int stubExternalConverterOpen();                 // 0
uint16_t stubEventCategory();                    // 0
int stubExtraEventText(char *buf, int capacity); // 0: no extra text
int stubMemberCheck(const char *name, int *a, int *b);  // 0

// What tests observe of the stub set.
struct StubCounts {
  int stops;
  uint32_t lastStopKind;
  int lastStopCode;
  int displayStatus;
  int lastResort;
};
extern StubCounts g_stubCounts;

}  // namespace kvx
