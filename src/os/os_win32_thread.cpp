// Threads on Windows, for the library's own workers (the asynchronous
// writer): start one and wait for its end. There is no fork().
#ifdef _WIN32
#include <windows.h>
#include <process.h>

#include "os/os_win32_io.h"

namespace kvx {
namespace {

struct Start {
  void (*body)(void *);
  void *arg;
};

unsigned __stdcall run(void *p) {
  Start s = *static_cast<Start *>(p);
  osFree(p);
  s.body(s.arg);
  return 0;
}

}  // namespace

OsHandle winThreadStart(void (*body)(void *), void *arg) {
  auto *s = static_cast<Start *>(osAlloc(sizeof(Start)));
  if (!s) return kOsBadHandle;
  *s = {body, arg};
  uintptr_t t = _beginthreadex(nullptr, 0, run, s, 0, nullptr);
  if (t == 0) {
    osFree(s);
    return kOsBadHandle;
  }
  // Never joined: a thread's end waits for the loader lock, which a DLL's
  // unload holds, so its caller waits for the body's own word instead.
  CloseHandle(reinterpret_cast<HANDLE>(t));
  return 1;
}

// Never called: the writer process is Linux only; the thread writer's words
// are private.
void osSleepWhileSharedWord(const std::atomic<uint32_t> *word, uint32_t seen, int) { osSleepWhileWord(word, seen); }
void osWakeSharedWord(const std::atomic<uint32_t> *word) { osWakeWord(word); }

}  // namespace kvx
#endif
