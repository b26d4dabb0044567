// The Windows calls behind the table's stream and sender-thread slots: a TCP
// connection through Winsock (names, IPv4 and IPv6) made within a time,
// sends and receives that never wait, and a joinable thread.
#pragma once
#ifdef _WIN32
#include <cstddef>
#include <cstdint>

namespace kvx {

int winTcpConnect(const char *hostPort, int ms);
int32_t winStreamSend(int fd, const void *p, uint32_t n);
int32_t winStreamReceive(int fd, void *p, uint32_t n);
bool winWaitReadable(int fd, int ms);
intptr_t winThreadStart(void (*run)(void *), void *arg);
void winThreadJoin(intptr_t thread);

}  // namespace kvx
#endif
