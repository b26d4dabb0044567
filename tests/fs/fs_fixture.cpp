// The scripted platform of the file-layer tests.
#include "fs_fixture.h"

namespace kvx::test {

FsScript &fsScript() {
  static FsScript s;
  return s;
}

namespace {
OsHandle createFile(const char *, int access, int disposition, uint32_t *err) {
  FsScript &s = fsScript();
  ++s.createCalls;
  s.lastAccess = access;
  s.lastDisposition = disposition;
  if (s.createError) {
    *err = s.createError;
    return kOsBadHandle;
  }
  // Handles and file numbers differ by 1000: with nextFd at 3 this gives 1003, which handleToFd
  // turns back into 3. The counter moves only in handleToFd, so a handle has to be converted
  // before the next createFile, or both opens get the same one.
  return 1000 + s.nextFd;
}
int handleToFd(OsHandle h, int flags) {
  fsScript().lastFdFlags = flags;
  ++fsScript().nextFd;
  return static_cast<int>(h - 1000);
}
int openNetwork(const char *name, int flags) {
  FsScript &s = fsScript();
  ++s.networkCalls;
  s.networkName = name;
  s.networkFlags = flags;
  return s.networkResult;
}
int closeFd(int fd) {
  fsScript().closed.push_back(fd);
  return 0;
}
}  // namespace

void scriptOpens(FakeSys &fake) {
  fake.api.createFile = createFile;
  fake.api.handleToFd = handleToFd;
  fake.api.openNetwork = openNetwork;
  fake.api.close = closeFd;
  fake.install();
}

}  // namespace kvx::test
