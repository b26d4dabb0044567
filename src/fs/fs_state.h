// The file layer's process state in one record: the system-globals block,
// the console stream in place with the operator's settings for it, the environment snapshot with the caller's
// overrides, and the open-file name table. Only src/fs writes it (start-up
// fills the block); each part has its own reset, which assigns its load value.
#pragma once
#include <atomic>
#include <cstdint>

#include "fs/console.h"
#include "fs/env.h"
#include "fs/file.h"
#include "mem/pool.h"

namespace kvx {

// The environment: the block read once, and the overrides of the layer above.
struct FsEnvState {
  char *snapshot;          // "NAME=value\0...\0\0", rewritten in place once
  bool snapshotPending;    // the block is still to be taken
  EnvOverrides overrides;  // the caller's DLC and KVXMSGS, from the layer that holds them
};
inline constexpr FsEnvState kFsEnvAtLoad = {nullptr, true, {nullptr, nullptr}};

// Two 32-bit words per entry on every target, so the stride-two search works
// on the table itself; the name references live in a parallel array that the
// entries index, and re-sorting moves only the pairs.
struct FsNameEntry {
  int32_t fd;       // file number; 0 in an entry that was compacted away
  int32_t nameRef;  // index into the table's names, fixed per entry pair
};
constexpr int kFsNamesUnprepared = -99;

// The open-file name table.
struct FsNameTable {
  FsNameEntry entries[kNameTableSize];
  char *names[kNameTableSize];
  int32_t sorted;   // leading entries that form the sorted region; kFsNamesUnprepared before first use
  int32_t named;    // entries that hold a name
  int32_t lastHit;  // tried first by the next search
  Pool namePool;    // holds the name copies, one block each
};
inline constexpr FsNameTable kFsNameTableAtLoad = {{}, {}, kFsNamesUnprepared, 0, 0, {}};

// The console queue: lines of several threads joined for one write.
constexpr uint32_t kFsBatchBytes = 32 * 1024;
constexpr int kFsBatchLines = 256;

// The lines joined for one write: their bytes and where each ends.
struct FsLineBatch {
  uint32_t used;
  int lines;
  uint32_t last;  // the ticket of its last line
  uint32_t ends[kFsBatchLines];
  char bytes[kFsBatchBytes];
};

// Two batches: one being written by the leader, one being filled. Every
// field but the atomics is read and written under the process lock, or by
// the leader alone while it owns the batch it took.
struct FsLineQueue {
  FsLineBatch batches[2];
  int filling;                    // the batch new lines go to
  uint32_t queued;                // the last ticket handed out
  unsigned forks;                 // the fork count the queue belongs to
  std::atomic<bool> writing;      // a leader owns the other batch
  std::atomic<uint32_t> written;  // every ticket up to this one is written (or failed)
  std::atomic<uint32_t> rounds;   // writes finished: what sleepers wait on
  std::atomic<int> sleepers;      // threads waiting on rounds: a write ends with a wake-up only for them
  std::atomic<int> inside;        // threads inside an output export
};

struct FsState {
  SysGlobals block = {};                   // the system-globals block handed to the file layer and the writers
  const ConsoleStream *console = nullptr;  // null: the platform's standard output; a caller that swaps it puts it back
  ConsoleSettings consoleSettings = {};    // KVX_CONSOLE and KVX_COLOR as last read (console.cpp)
  FsEnvState env = kFsEnvAtLoad;
  FsNameTable names = kFsNameTableAtLoad;
  FsLineQueue lines = {};  // lives for the process, like the lock it sits under; never reset
};
extern constinit FsState g_fs;

}  // namespace kvx
