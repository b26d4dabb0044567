// The shared-memory sleeps on Windows: never called, since the writer
// process is Linux only and the thread writer's words are private.
#ifdef _WIN32
#include "os/os.h"

namespace kvx {

void osSleepWhileSharedWord(const std::atomic<uint32_t> *word, uint32_t seen, int) { osSleepWhileWord(word, seen); }
void osWakeSharedWord(const std::atomic<uint32_t> *word) { osWakeWord(word); }

}  // namespace kvx
#endif
