// The memory checker's log as the platform opens it, in a folder another user
// could have prepared: a new file, or an existing plain file of its own; a
// link or a second name of another file is refused and its target untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "mem/memchk_internal.h"
#include "os/os.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();   // a text stream: CR LF on Windows
  std::erase(text, '\r');
  return text;
}

TEST(MemchkLogOpen, NeverThroughALinkOrASecondName) {
  struct Case {
    const char *what;
    std::function<void(const fs::path &log, const fs::path &target)> plant;
    int append;
    bool opens;
    const char *logAfter;   // the log's bytes after writing "new\n", when it opens
  };
  const auto none = [](const fs::path &, const fs::path &) {};
  const auto plainFile = [](const fs::path &log, const fs::path &) { std::ofstream(log) << "old\n"; };
  const Case cases[] = {
      {"a new log", none, 0, true, "new\n"},
      {"an existing log, rewritten", plainFile, 0, true, "new\n"},
      {"an existing log, appended", plainFile, 1, true, "old\nnew\n"},
#ifndef _WIN32
      {"a link to a file", [](const fs::path &l, const fs::path &t) { fs::create_symlink(t, l); }, 0, false, nullptr},
      {"a link to a file, appending", [](const fs::path &l, const fs::path &t) { fs::create_symlink(t, l); }, 1, false,
       nullptr},
      {"a dangling link",
       [](const fs::path &l, const fs::path &t) { fs::create_symlink(t.string() + ".new", l); }, 0, false, nullptr},
      {"a second name of a file", [](const fs::path &l, const fs::path &t) { fs::create_hard_link(t, l); }, 0, false,
       nullptr},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = tempDir();
    const fs::path log = dir / "memchk70123.log", target = dir / "precious";
    std::ofstream(target) << "keep me\n";
    c.plant(log, target);
    errno = 0;
    FILE *f = osPlatform().openLog(log.string().c_str(), c.append);
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
      std::fputs("new\n", f);
      std::fclose(f);
      EXPECT_EQ(readAll(log), c.logAfter);
    } else {
      EXPECT_NE(errno, 0);
    }
    EXPECT_EQ(readAll(target), "keep me\n");
    EXPECT_FALSE(fs::exists(target.string() + ".new"));
  }
}

}  // namespace
}  // namespace kvx::test

// The date line of the log banner.
TEST(TimeText, TwentyFourCharactersWithoutNewline) {
  using kvx::memchk::memchkTimeText;
  using kvx::test::FakeSys;
  using kvx::osInstall;
  FakeSys fake;
  fake.api.ctime32 = [](int32_t t) -> const char * { return t < 0 ? nullptr : "Thu Jan  1 00:00:00 1970\n"; };
  fake.install();
  char text[25];
  memchkTimeText(0, text);
  EXPECT_STREQ(text, "Thu Jan  1 00:00:00 1970");
  memchkTimeText(-1, text);
  EXPECT_STREQ(text, "");
  osInstall(nullptr);
  memchkTimeText(86400 * 365, text);
  EXPECT_EQ(std::strlen(text), 24u);
}

