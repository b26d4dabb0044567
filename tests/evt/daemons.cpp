// Process helpers for the suites that talk to real log daemons.
#ifndef _WIN32
#include "support/test_env.h"
#include "daemons.h"
#include "support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvx::test {

namespace fs = std::filesystem;

// Folders named in PATH are searched first and in order, so a program there wins over one of the
// same name in the sbin folders appended after them.
std::string findProgram(const std::string &name) {
  std::vector<std::string> dirs;
  if (const char *path = std::getenv("PATH")) {
    std::stringstream s(path);
    for (std::string d; std::getline(s, d, ':');)
      if (!d.empty()) dirs.push_back(d);
  }
  for (const char *d : {"/usr/sbin", "/sbin", "/usr/local/sbin", "/lib/systemd"}) dirs.push_back(d);
  for (const std::string &d : dirs) {
    std::string p = d + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

pid_t startProcess(const std::vector<std::string> &argv, const fs::path &dir, const EnvList &env, const fs::path &out,
                   const fs::path &err) {
  // execv takes pointers to writable strings, so args points into these copies, which must stay
  // alive and unresized until the exec.
  std::vector<std::string> copies = argv;
  std::vector<char *> args;
  for (std::string &a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  // The parent leaves here with the child's pid, or with -1 when fork failed; everything below
  // runs in the child, so the environment and folder changes never reach the test process.
  if (pid != 0) return pid;
  for (const auto &[name, value] : env)
    value.empty() ? (void)::unsetenv(name.c_str()) : (void)::setenv(name.c_str(), value.c_str(), 1);
  int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Opened after `out` and without truncation: when both name one file, it is emptied once, and an
  // `err` file of its own keeps what earlier runs wrote.
  int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  // The files are opened before chdir, so relative output paths start from the caller's folder.
  // _exit skips the exit handlers inherited from the test process; waitExit then reports 126 for
  // failed setup and 127 for a failed exec.
  if (o < 0 || e < 0 || in < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
  ::dup2(in, 0);
  ::dup2(o, 1);
  ::dup2(e, 2);
  ::execv(args[0], args.data());
  _exit(127);
}

int waitExit(pid_t pid) {
  int status = 0;
  // A pid of -1 from a failed fork must not reach waitpid, where it means any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool waitForSocket(const fs::path &socket, pid_t daemon) {
  int status = 0;
  return daemon > 0 && eventually([&] {
           struct stat st;
           if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
           // Reaping a dead daemon sets the local pid to -1, which ends the polling early and
           // makes the final check return false.
           if (::waitpid(daemon, &status, WNOHANG) == daemon) daemon = -1;
           return daemon < 0;
         }) &&
         daemon > 0;
}

void stopProcess(pid_t pid) {
  // kill would take 0 as the whole process group and -1 as every process it may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string makeTempDir(const char *prefix) {
  // mkdtemp replaces the six X characters in place, so tmpl then holds the real folder name.
  std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
  return ::mkdtemp(tmpl.data()) ? tmpl : "";
}

int freeLoopbackPort() {
  int port = -1;
  int fd = listenLoopback(&port);
  // Closing the listener lets the daemon bind the port, but nothing reserves it in between.
  if (fd >= 0) ::close(fd);
  return port;
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace kvx::test
#endif
