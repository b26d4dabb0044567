// A host that logs numbered lines through the shared library until it is
// killed: "seq N" for N from 0, from one thread or several, and after each
// msgd returns the count of returned calls in a mapped file, so whoever
// kills it knows which lines the library had taken.
// Usage: seq_host LINES THREADS MARKFILE   (lines per thread)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kvxlog.h"

int main(int argc, char **argv) {
  if (argc != 4) return 2;
  int lines = std::atoi(argv[1]), threads = std::atoi(argv[2]);
  int fd = open(argv[3], O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, 8 * threads) != 0) return 2;
  void *map = mmap(nullptr, 8 * threads, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return 2;
  auto *returned = static_cast<std::atomic<int64_t> *>(map);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([=] {
      for (int i = 0; i < lines; ++i) {
        msgd("seq %i %i", t, i);
        returned[t].store(i + 1);
      }
    });
  for (std::thread &th : pool) th.join();
  return 0;
}
