// The Linux calls behind the asynchronous writer process: the queue's memory
// file shared with it, the folder the library was loaded from (where the
// helper lies beside it), the helper's start with the descriptors it is
// handed, the watch on the host it drains for, and the futex both sides
// sleep on across the two processes.
#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "os/os_posix_io.h"
#include "os/os_posix_state.h"

extern char **environ;

namespace kvx {

void *posixSharedCreate(size_t n, int *fd) {
  *fd = ::memfd_create("kvxlog-queue", MFD_CLOEXEC);
  if (*fd < 0) return nullptr;
  void *p = ::ftruncate(*fd, static_cast<off_t>(n)) == 0
                ? ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0)
                : MAP_FAILED;
  if (p != MAP_FAILED) return p;  // a new memory file reads as zeroes
  ::close(*fd);
  *fd = -1;
  return nullptr;
}

void *posixSharedAttach(int fd, size_t *n) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
  *n = static_cast<size_t>(st.st_size);
  void *p = ::mmap(nullptr, *n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void posixSharedRelease(void *p, size_t n, int fd) {
  if (p) ::munmap(p, n);
  if (fd >= 0) ::close(fd);
}

bool posixModuleDir(char *out, size_t size) {
  Dl_info info;
  if (!::dladdr(reinterpret_cast<void *>(&posixModuleDir), &info) || !info.dli_fname) return false;
  const char *slash = std::strrchr(info.dli_fname, '/');
  size_t n = slash ? static_cast<size_t>(slash - info.dli_fname) : 0;
  if (n + 1 > size) return false;
  std::memcpy(out, slash ? info.dli_fname : ".", slash ? n : 1);
  out[slash ? n : 1] = 0;
  return true;
}

// posix_spawn: no fork handlers run, so nothing of the host's runs twice.
// Each descriptor is first copied above the targets, so a source that is
// already a target (3, 4, ...) is neither overwritten nor left to close at
// the exec.
int posixSpawn(const char *path, const char *arg, const int *fds, int n) {
  constexpr int kMaxFds = 8;
  int copies[kMaxFds];
  if (n > kMaxFds) return -1;
  for (int i = 0; i < n; ++i) copies[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3 + kMaxFds);
  posix_spawn_file_actions_t fa;
  int r = posix_spawn_file_actions_init(&fa);
  for (int i = 0; i < n && r == 0; ++i)
    r = copies[i] < 0 ? EBADF : posix_spawn_file_actions_adddup2(&fa, copies[i], 3 + i);
  char *argv[] = {const_cast<char *>(path), const_cast<char *>(arg), nullptr};
  pid_t pid = -1;
  if (r == 0) r = posix_spawn(&pid, path, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  for (int i = 0; i < n; ++i)
    if (copies[i] >= 0) ::close(copies[i]);
  if (r != 0) {
    errno = r;
    return -1;
  }
  return pid;
}

int posixWaitProcess(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

int posixWatchProcess(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool posixProcessEnded(int watch) {
  pollfd p = {watch, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The drain runs once; then the handler in place before ours is put back.
// A fault returns to the faulting instruction, which raises it again for
// that handler (or the default action); a signal that was sent is sent again.
void onFatal(int sig, siginfo_t *info, void *) {
  int saved = errno;
  void (*drain)() = g_osPosix.fatalDrain.exchange(nullptr);
  if (drain) drain();
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_osPosix.fatalBefore[i], nullptr);
  if (info->si_code <= 0) ::raise(sig);
  errno = saved;
}

}  // namespace

void posixCatchFatal(void (*drain)()) {
  if (g_osPosix.fatalDrain.exchange(drain)) return;  // in place already
  struct sigaction sa = {};
  sa.sa_sigaction = onFatal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    ::sigaction(kFatalSignals[i], &sa, &g_osPosix.fatalBefore[i]);
}

}  // namespace kvx

namespace kvx {

void osSleepWhileSharedWord(const std::atomic<uint32_t> *word, uint32_t seen, int ms) {
  if (word->load() != seen) return;
  timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(word), FUTEX_WAIT, seen, &t, nullptr, 0);
}

void osWakeSharedWord(const std::atomic<uint32_t> *word) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(word), FUTEX_WAKE, 0x7fffffff, nullptr, nullptr, 0);
}

}  // namespace kvx
#endif
