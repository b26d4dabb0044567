// The Linux calls behind the table's stream and sender-thread slots: a TCP
// connection by host name or address (IPv4 and IPv6) made within a time,
// sends and receives that never wait, and a joinable thread.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

int posixTcpConnect(const char *hostPort, int ms);
int32_t posixStreamSend(int fd, const void *p, uint32_t n);
int32_t posixStreamReceive(int fd, void *p, uint32_t n);
bool posixWaitReadable(int fd, int ms);
intptr_t posixThreadStart(void (*run)(void *), void *arg);
void posixThreadJoin(intptr_t thread);

}  // namespace kvx
