// The real platform table itself, where no module's logic stands between:
// the current directory and the PATH-style search, on real folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/os.h"
#include "support/fake_sys.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class Platform : public ::testing::Test {
 protected:
  void SetUp() override { resetProcessState(); }
  void TearDown() override { resetProcessState(); }
};

TEST_F(Platform, CurrentDirectoryAndSearchPath) {
  char small[2];
  char big[4096];
  uint32_t n = osCurrentDirectory(big, sizeof big);
  ASSERT_GT(n, 1u);
  EXPECT_EQ(n, std::strlen(big));
  EXPECT_EQ(osCurrentDirectory(small, sizeof small), n + 1);   // the size needed

  std::string dir = tempDir();
  std::string file = dir + "/probe.dll";
  std::ofstream(file, std::ios::binary) << "x";
#ifdef _WIN32
  _putenv(("KVXTESTPATH=" + dir).c_str());
#else
  setenv("KVXTESTPATH", dir.c_str(), 1);
#endif
  char out[512];
  osSearchEnv("probe.dll", "KVXTESTPATH", out, sizeof out);
  EXPECT_TRUE(std::filesystem::equivalent(out, file)) << out;
  osSearchEnv(file.c_str(), "KVXTESTPATH", out, sizeof out);   // an absolute name
  EXPECT_TRUE(std::filesystem::equivalent(out, file)) << out;
  osSearchEnv("absent.dll", "KVXTESTPATH", out, sizeof out);
  EXPECT_STREQ(out, "");
  osSearchEnv("probe.dll", "KVXTESTPATH", out, 4);   // does not fit
  EXPECT_STREQ(out, "");
}

}  // namespace
