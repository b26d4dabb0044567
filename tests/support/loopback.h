// A TCP socket listening on 127.0.0.1 at a port the system picks, for the
// suites that play a collector of their own.
#pragma once
#ifndef _WIN32

namespace kvx::test {

// The listening socket with *port set, or -1 (and *port -1) when none could be had.
int listenLoopback(int *port);

}  // namespace kvx::test
#endif
