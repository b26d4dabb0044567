// The Linux platform seam's own memory, in one record: the table in force,
// the process lock and whether the kernel takes the no-signal write flag
// (these three live for the process and are never reset), what it read once
// (the command line), what it hands out until asked again (the environment
// block) and the process id it caches. Only src/os writes it.
#pragma once
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>

#include "os/os.h"

namespace kvx {

// Whether the kernel takes the no-signal write flag: decided by the first write that tries it.
enum : int { kOsNoSignalUnknown, kOsNoSignalTaken, kOsNoSignalRefused };

struct OsPosixState {
  const OsApi *installed = nullptr;   // a test's table, or null for the platform's
  // The process lock (os_posix_lock.cpp): its holder's id (0 when free), the
  // threads asleep on it, the last id given to a thread.
  std::atomic<uint32_t> lockOwner{0};
  std::atomic<uint32_t> lockWaiters{0};
  std::atomic<uint32_t> lockLastId{0};
  std::atomic<int> noSignalFlag{kOsNoSignalUnknown};  // read by every thread without the process lock
  unsigned forks = 0;                 // fork() calls this process has made (the console queue asks)
  char argText[4096] = {};    // /proc/self/cmdline as read
  const char *argv[64] = {};  // into argText
  int argc = -1;              // -1: not read yet
  char *envCopy = nullptr;    // the last environment block handed out
  int pid = 0;                // 0: ask again (a child after fork)
  bool watchingFork = false;  // the fork handler that forgets pid is installed
  // The fatal signals' drain (os_posix_async.cpp): what runs first, and the
  // handlers that were in place before, which the signal goes on to.
  std::atomic<void (*)()> fatalDrain{nullptr};
  struct sigaction fatalBefore[5] = {};
};

extern constinit OsPosixState g_osPosix;

}  // namespace kvx
