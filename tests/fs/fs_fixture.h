// Shared pieces of the file-layer tests: a fake platform whose opens hand out
// scripted file numbers and record what they were asked, and a temporary
// folder with small files in it.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fs/file.h"
#include "support/fake_sys.h"

namespace kvx::test {

// What the scripted platform saw and answers.
struct FsScript {
  int nextFd = 3;                 // file number the next successful open gets
  uint32_t createError = 0;       // nonzero: createFile fails with this code
  int createCalls = 0, lastAccess = -1, lastDisposition = -1, lastFdFlags = -1;
  int networkCalls = 0, networkFlags = -1, networkResult = -1;
  std::string networkName;
  std::vector<int> closed;        // file numbers handed to close
  int statusCalls = 0;            // access, attribute and stat calls together
};
FsScript &fsScript();

// Installs the scripted opens and closes on a fake (leaves the rest real).
void scriptOpens(FakeSys &fake);

inline std::string writeFile(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    fsScript() = FsScript{};
  }
  void TearDown() override { resetProcessState(); }
};

}  // namespace kvx::test
