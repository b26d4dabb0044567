// Finding the message DLLs: the candidates in order, their length limits and
// the forms stored; the POSIX layout looks for the compiled catalog.
#include <gtest/gtest.h>

#include <cstdlib>

#include "msg/context.h"
#include "evt/evt.h"
#include "evt_fake.h"
#include "fs/env.h"
#include "kvxlog.h"
#include "diag/msgids.h"

namespace kvx::test {
namespace {

// Runs the set-up with a reported message; gives the message DLL found.
std::string locatedMessageDll() {
  // The error flag gets the event reported at the default level, and the first reported event runs
  // the set-up. The path is read only after that, so the fake's files, arguments and layout must
  // be in place before this call.
  evtHook(0x4000, 1, "x");
  return evtMessageDllPath();
}

// One row of the search table: files lists the paths that exist for the fake, and onPath is what a
// PATH search for the message DLL gives, with "" meaning it is not there.
struct Candidate {
  const char *what;
  std::string cwd;
  int argc;
  std::string argv0;
  std::set<std::string> files;
  std::string onPath;
  std::string expected;  // "" when not found
};

TEST(EvtLocate, CandidatesInOrder) {
  const std::string name = "KVXMSGS.DLL";
  const std::string cwd241(241, 'c'), cwd242(242, 'c');
  // The limit counts argv0 itself, not the path built from it. Three characters of "C:\" plus 238
  // make 241, and the program directory is just "C:\", so the candidate is the short
  // C:\KVXMSGS.DLL. One more character in argv0 and that same existing file is no longer found.
  const std::string arg241 = "C:\\" + std::string(238, 'a');  // 241 characters
  const Candidate cases[] = {
      {"current directory before PATH", "C:\\work", 1, "C:\\bin\\app.exe", {"C:\\work\\" + name}, "D:\\p\\" + name,
       "C:\\work\\" + name},
      {"no arguments: program directory skipped", "C:\\work", 1, "C:\\bin\\app.exe", {"C:\\bin\\" + name}, "",
       ""},
      {"with an argument: program directory", "C:\\work", 2, "C:\\bin\\app.exe", {"C:\\bin\\" + name}, "",
       "C:\\bin\\" + name},
      {"argv0 without a backslash", "C:\\work", 2, "app.exe", {"C:\\bin\\" + name}, "D:\\p\\" + name,
       "D:\\p\\" + name},
      {"bare name gives the system form", "C:\\work", 1, "a", {name}, "", "%systemroot%\\" + name},
      {"PATH last", "C:\\work", 1, "a", {}, "D:\\p\\" + name, "D:\\p\\" + name},
      // 241 + 1 + 11 = 253 is tried; 254 is not.
      {"current directory at the limit", cwd241, 1, "a", {cwd241 + "\\" + name}, "", cwd241 + "\\" + name},
      {"current directory past the limit", cwd242, 1, "a", {cwd242 + "\\" + name}, "", ""},
      {"argv0 at the limit", "C:\\work", 2, arg241, {"C:\\" + name}, "", "C:\\" + name},
      {"argv0 past the limit", "C:\\work", 2, arg241 + "b", {"C:\\" + name}, "", ""},
  };
  for (const Candidate &c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, so that files, PATH entries and recorded failures do not carry over
    // into the next one.
    EvtFake fake;
    fake.cwd = c.cwd;
    fake.argc = c.argc;
    // There are two entries even where argc is 1: the count alone decides whether the program
    // directory is tried.
    fake.argv = {c.argv0, "-x"};
    fake.files = c.files;
    // The category DLL can be found in every row, so the outcome depends on the message DLL alone.
    fake.onPath["CATEGORY.DLL"] = "D:\\p\\CATEGORY.DLL";
    if (!c.onPath.empty()) fake.onPath[name] = c.onPath;
    EXPECT_EQ(locatedMessageDll(), c.expected);
    if (c.expected.empty()) {
      // Stops the test unless there is exactly one failure, since the next lines index it. The
      // failure carries the bare file name, and set-up stays at the locating step.
      ASSERT_EQ(fake.failures.size(), 1u);
      EXPECT_EQ(fake.failures[0].id, kMsgEvtDllMissing);
      EXPECT_EQ(fake.failures[0].text, name);
      EXPECT_EQ(evtSetupState(), kEvtLocating);
    } else {
      EXPECT_TRUE(fake.failures.empty());
      EXPECT_EQ(evtSetupState(), kEvtReady);
    }
  }
}

TEST(EvtLocate, SystemFormIsStoredUnexpanded) {
  EvtFake fake;
  fake.cwd = std::string(250, 'c');  // too long for the current-directory candidate
  fake.files = {"KVXMSGS.DLL", "CATEGORY.DLL"};
  evtHook(0x4000, 1, "x");
  ASSERT_EQ(fake.values.size(), 3u);
  // 12 characters of %systemroot%, a backslash and 11 of the name make 24; the 25th is the
  // terminating NUL, which is stored with the value. Without the explicit length the comparison
  // would lose it.
  EXPECT_EQ(fake.values[0].second.data, std::string("%systemroot%\\KVXMSGS.DLL", 25));
  EXPECT_STREQ(evtCategoryDllPath(), "%systemroot%\\CATEGORY.DLL");
}

#ifndef _WIN32
// On POSIX both files are the catalog, looked for in the current directory,
// the program's directory, the install directory, where KVXMSGS points, PATH.
TEST(EvtLocatePosix, CatalogCandidates) {
  {
    EvtFake fake;
    // The layout has to be chosen before the first event, because the search happens during
    // set-up.
    evtSetLayoutForTests(kEvtLayoutPosix);
    fake.cwd = "/work";
    fake.files = {"/work/kvxmsgs"};
    EXPECT_EQ(locatedMessageDll(), "/work/kvxmsgs");
    EXPECT_STREQ(evtCategoryDllPath(), "/work/kvxmsgs");
  }
  {
    EvtFake fake;
    evtSetLayoutForTests(kEvtLayoutPosix);
    fake.cwd = "/work";
    fake.argc = 2;
    fake.argv = {"/opt/app/bin/app", "-x"};
    fake.files = {"/opt/app/bin/kvxmsgs"};
    EXPECT_EQ(locatedMessageDll(), "/opt/app/bin/kvxmsgs");
  }
  {
    EvtFake fake;
    evtSetLayoutForTests(kEvtLayoutPosix);
    std::string dir = tempDir();
    evtsetdlc(dir.c_str());
    envInstallDir(g_sysGlobals);
    // Built from the directory as envInstallDir stored it, so that call must come first.
    std::string expected = std::string(g_sysGlobals->installDir) + "/kvxmsgs";
    fake.cwd = "/work";
    fake.files = {expected};
    EXPECT_EQ(locatedMessageDll(), expected);
  }
  {
    EvtFake fake;
    evtSetLayoutForTests(kEvtLayoutPosix);
    ::setenv("KVXMSGS", "/data/catalog.bin", 1);
    fake.cwd = "/work";
    fake.files = {"/data/catalog.bin"};
    // KVXMSGS gives the file itself, under any name, not a folder to look in. The result is kept
    // so that the variable can be removed before the check and does not reach later cases.
    std::string found = locatedMessageDll();
    ::unsetenv("KVXMSGS");
    EXPECT_EQ(found, "/data/catalog.bin");
  }
  {
    EvtFake fake;
    evtSetLayoutForTests(kEvtLayoutPosix);
    fake.cwd = "/work";
    fake.files = {"kvxmsgs"};  // the bare name means nothing on POSIX
    fake.onPath["kvxmsgs"] = "/usr/bin/kvxmsgs";
    EXPECT_EQ(locatedMessageDll(), "/usr/bin/kvxmsgs");
  }
}
#endif

}  // namespace
}  // namespace kvx::test
