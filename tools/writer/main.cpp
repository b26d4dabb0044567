// kvxlog-writer: the writer process of KVX_ASYNC=process. The library that
// starts it hands it the queue's memory file as descriptor 3 and its host's
// standard output and error as 4 and 5, and names the host's process id.
// It writes what the host queues until the host asks it to stop or ends by
// any means (kill -9 included): then it writes what is left and exits.
#include <cstdlib>

#include "async/drain.h"
#include "os/os.h"

using namespace kvx;

namespace {

constexpr int kRingFd = 3, kOutFd = 4, kErrFd = 5;
int g_hostWatch = -1;

int32_t writeOut(const void *p, uint32_t n) { return osWrite(kOutFd, p, n); }
int32_t writeErr(const void *p, uint32_t n) { return osWrite(kErrFd, p, n); }
bool hostEnded() { return g_hostWatch < 0 || osApi().processEnded(g_hostWatch); }

char g_join[256 * 1024];

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || !osApi().sharedAttach) return 2;
  size_t bytes = 0;
  auto *ring = static_cast<AsyncRing *>(osApi().sharedAttach(kRingFd, &bytes));
  if (!ring || bytes < sizeof(AsyncRing) || asyncRingBlockSize(ring->size) != bytes) return 2;
  g_hostWatch = osApi().watchProcess(std::atoi(argv[1]));
  const AsyncOutput out = {writeOut, writeErr, nullptr};
  AsyncJoin join{&out, nullptr, g_join, sizeof g_join, 0};
  asyncWriterLoop(ring, &join, hostEnded);
  return 0;
}
