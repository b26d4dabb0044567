// Holding SIGPIPE back for the calling thread, so that a write to a pipe or
// FIFO whose reader went away fails with EPIPE instead of ending the host.
// The host's own mask, handler and pending signals are left as they were.
#pragma once

namespace kvx {

// Holds nest per thread: the outermost blocks SIGPIPE (unless the thread
// already blocks it) and, on release, takes back a SIGPIPE that a write under
// it raised, then restores the mask. Inner holds make no system call.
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
