// Links planted at the event file's path, through the real file system: a
// symbolic link (to a file, or to a name nobody has made) or a second name of
// another file, before the first event or after a rotation renamed the file.
// The file aimed at is never touched, the event is refused with one line of
// words, and once the link is gone the events go to a new file at the path.
// As root, and as an ordinary user. Only the event clock is the test's, so
// the second that asks the path again comes at once.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "evt/evt.h"
#include "evt/registry_store.h"
#include "evt/sink.h"
#include "kvxlog.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

int64_t g_now = 1798180150;
void fakeClock(int64_t *s, int32_t *us) { *s = g_now, *us = 0; }
void ignoreFailure(int, uint32_t, const char *) {}

struct Case {
  const char *what;
  bool afterRotation;  // planted after the first event renamed the file away
  std::function<void(const fs::path &target, const fs::path &at)> plant;
  const char *words;
};

const Case kCases[] = {
    {"a symbolic link to a file", false, [](auto &t, auto &at) { fs::create_symlink(t, at); },
     "a symbolic link is at the path; it is not followed"},
    {"a symbolic link to a name nobody made", false,
     [](auto &t, auto &at) { fs::create_symlink(t.string() + ".new", at); },
     "a symbolic link is at the path; it is not followed"},
    {"a second name of a file", false, [](auto &t, auto &at) { fs::create_hard_link(t, at); },
     "the file has another name (a hard link); it is not written"},
    {"a symbolic link after a rotation", true, [](auto &t, auto &at) { fs::create_symlink(t, at); },
     "a symbolic link is at the path; it is not followed"},
    {"a second name after a rotation", true, [](auto &t, auto &at) { fs::create_hard_link(t, at); },
     "the file has another name (a hard link); it is not written"},
};

// One case in `dir` with a fresh process state: "" when it held, else what went wrong.
std::string runCase(const Case &c, const fs::path &dir) {
  std::string wrong;
  auto expect = [&](bool ok, const std::string &what) {
    if (!ok) wrong += what + "; ";
  };
  fs::current_path(dir);
  std::ofstream(dir / "kvxmsgs") << "catalog";
  const fs::path target = dir / "secret", file = dir / "events.log";
  std::ofstream(target) << "keep\n";
  EnvVar store("KVX_REGISTRY_DIR", (dir / "reg").c_str());
  EnvVar log("KVX_EVENTLOG", ("file:" + file.string()).c_str());
  resetProcessState();
  evtStoreResetForTests();
  captureEvtFailures(ignoreFailure);
  FakeSys sys;
  sys.api.clockNow = fakeClock;
  sys.install();
  evtlevel("full");
  if (c.afterRotation) {
    evtHook(0x4000, 1, "before");
    fs::rename(file, dir / "events.log.1");
    ++g_now;
  }
  c.plant(target, file);
  testing::internal::CaptureStderr();
  evtHook(0x4000, 2, "through the link");
  evtHook(0x4000, 3, "through the link again");
  expect(readAll(target) == "keep\n", "the target was written: " + readAll(target));
  expect(!fs::exists(target.string() + ".new"), "the link's name was made");
  if (c.afterRotation)
    expect(readAll(dir / "events.log.1").find("through") == std::string::npos, "the old file kept the events");
  fs::remove(file);
  ++g_now;
  evtHook(0x4000, 4, "mended");
  std::string told = testing::internal::GetCapturedStderr();
  const std::string why = "event file " + file.string() + ": " + c.words;
  expect(told == "kvxlog: " + why + "; events are not delivered until this is mended\n" +
                     "kvxlog: 2 events were not delivered (" + why + "); events are delivered again\n",
         "told: " + told);
  expect(readAll(file).find("event 4: mended") != std::string::npos, "not delivered once mended: " + readAll(file));
  evtSinkClose();
  captureEvtFailures(nullptr);
  return wrong;
}

// The case as an ordinary user, in a child that gives up root first.
std::string runCaseAsNobody(const Case &c, const fs::path &dir) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0 || ::chown(dir.c_str(), kNobody, kNobody) != 0) return "no child could be set up";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string wrong = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? runCase(c, dir) : "setuid refused";
    if (::write(pipeFds[1], wrong.data(), wrong.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string wrong;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) wrong.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) wrong += "the child ended with status " + std::to_string(status);
  return wrong;
}

TEST(EventFileLinks, PlantedLinksAreRefusedInWordsAsRootAndNot) {
  const fs::path old = fs::current_path();
  for (bool asNobody : {false, true}) {
    if (asNobody && ::geteuid() != 0) continue;  // the ordinary user's run is the one above
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (asNobody ? ", as an ordinary user" : ::geteuid() == 0 ? ", as root" : ""));
      const fs::path dir = tempDir();
      EXPECT_EQ(asNobody ? runCaseAsNobody(c, dir) : runCase(c, dir), "");
      fs::current_path(old);
      fs::remove_all(dir);
    }
  }
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
#endif
