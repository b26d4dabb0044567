// The file layer's process state in one record: the system-globals block,
// the console stream in place with the operator's settings for it, the environment snapshot with the caller's
// overrides, and the open-file name table. Only src/fs writes it (start-up
// fills the block); each part has its own reset, which assigns its load value.
#pragma once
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
  int32_t sorted;    // leading entries that form the sorted region; kFsNamesUnprepared before first use
  int32_t named;     // entries that hold a name
  int32_t lastHit;   // tried first by the next search
  Pool namePool;     // holds the name copies, one block each
};
inline constexpr FsNameTable kFsNameTableAtLoad = {{}, {}, kFsNamesUnprepared, 0, 0, {}};

struct FsState {
  SysGlobals block;               // the system-globals block handed to the file layer and the writers
  const ConsoleStream *console;   // null: the platform's standard output; a caller that swaps it puts it back
  ConsoleSettings consoleSettings;  // KVX_CONSOLE and KVX_COLOR as last read (console.cpp)
  FsEnvState env;
  FsNameTable names;
};
extern constinit FsState g_fs;

}  // namespace kvx
