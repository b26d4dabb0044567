// What the suites that run real log daemons share: finding a program,
// starting a process with its own environment and output files, waiting for
// a socket, stopping a process by its pid, and reading a file whole.
#pragma once
#ifndef _WIN32
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace kvx::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;  // an empty value unsets

std::string findProgram(const std::string &name);  // along PATH and the sbin folders; "" when missing
// Forks and execs argv in `dir` with `env` applied, standard output and error
// into files; the child's pid, or -1.
pid_t startProcess(const std::vector<std::string> &argv, const std::filesystem::path &dir, const EnvList &env,
                   const std::filesystem::path &out, const std::filesystem::path &err);
int waitExit(pid_t pid);                       // the exit status, or -1 when it did not exit normally
bool waitForSocket(const std::filesystem::path &socket, pid_t daemon);  // false: the daemon died or never opened it
void stopProcess(pid_t pid);                   // SIGTERM, then SIGKILL after 5 s
// Polls `done` every 50 ms for up to 10 s.
template <class F>
bool eventually(F done);
std::string makeTempDir(const char *prefix);   // under /tmp; "" on failure
int freeLoopbackPort();                        // a TCP port on 127.0.0.1 nobody holds now, or -1
bool accepts(int port);                        // something listens on 127.0.0.1:port

}  // namespace kvx::test

#include <chrono>
#include <thread>
template <class F>
bool kvx::test::eventually(F done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}
#endif
