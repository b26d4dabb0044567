// Holding SIGPIPE back for the calling thread, so that a write to a pipe or
// FIFO whose reader went away fails with EPIPE instead of ending the host.
// The host's own mask, handler and pending signals are left as they were.
#pragma once

namespace kvx {

// A write that never raises SIGPIPE: where the kernel takes the no-signal
// write flag, one pwritev2 that fails with EPIPE instead; elsewhere a write
// under a hold. Result and errno as write(2).
long posixWriteNoSigpipe(int fd, const void *buf, unsigned long n);
void posixRefuseNoSignalFlagForTests();   // tests: write as on a kernel without the flag

// Holds nest per thread: the outermost blocks SIGPIPE (unless the thread
// already blocks it) and, on release, takes back a SIGPIPE that a write under
// it raised, then restores the mask. Inner holds make no system call, nor
// does any hold once the kernel is known to take the no-signal write flag.
void posixHoldSigpipe();
void posixReleaseSigpipe();
void posixSawEpipe();   // a write under the hold failed with EPIPE: the kernel raised SIGPIPE

struct SigpipeHold {
  SigpipeHold() { posixHoldSigpipe(); }
  ~SigpipeHold() { posixReleaseSigpipe(); }
  SigpipeHold(const SigpipeHold &) = delete;
  SigpipeHold &operator=(const SigpipeHold &) = delete;
};

}  // namespace kvx
