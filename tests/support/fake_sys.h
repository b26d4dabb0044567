// A fake platform table for tests: a copy of the real one that a test edits
// field by field, installed for the life of the object. It counts allocations
// and can refuse the Nth (once or from then on), and can capture standard output.
#pragma once
#include <string>

#include "os/os.h"

namespace kvx::test {

class FakeSys {
 public:
  FakeSys();
  ~FakeSys();
  FakeSys(const FakeSys &) = delete;
  FakeSys &operator=(const FakeSys &) = delete;

  OsApi api;                 // edit, then call install() again if changed after construction
  void install();

  // Allocation faults: the Nth alloc call from now (1-based) returns null;
  // persistent: every call from the Nth on.
  void failAllocAt(int n, bool persistent = false);
  int allocCalls() const { return allocCalls_; }
  bool faultHit() const { return faultHit_; }

  // Standard output goes to stdoutText, with the handle type given.
  void captureStdout(int type = kStdoutPipe);
  std::string stdoutText;
  int stdoutTypeValue = kStdoutPipe;

  static FakeSys *current();

 private:
  static void *countingAlloc(size_t n);
  static int fakeStdoutType();
  static int32_t fakeStdoutWrite(const void *b, uint32_t n);
  int allocCalls_ = 0;
  int failAt_ = 0;
  bool persistent_ = false;
  bool faultHit_ = false;
  FakeSys *previous_ = nullptr;
};

// A fresh process state: every module's records as at load, start-up run again.
void resetProcessState();

// Fixture paths.
std::string fixturePath(const std::string &name);   // in the build's fixture folder
std::string tempDir();                              // a fresh folder for one test
std::string nativePath(std::string p);              // a Linux path as the program under test sees it (Z: under Wine)

}  // namespace kvx::test
