// The Linux platform table's own memory, in one record: what it read once
// (the command line), what it hands out until asked again (the environment
// block) and the process id it caches. Only src/os writes it.
#pragma once

namespace kvx {

struct OsPosixState {
  char argText[4096] = {};    // /proc/self/cmdline as read
  const char *argv[64] = {};  // into argText
  int argc = -1;              // -1: not read yet
  char *envCopy = nullptr;    // the last environment block handed out
  int pid = 0;                // 0: ask again (a child after fork)
  bool watchingFork = false;  // the fork handler that forgets pid is installed
};

inline constexpr OsPosixState kOsPosixAtLoad{};
extern constinit OsPosixState g_osPosix;

}  // namespace kvx
