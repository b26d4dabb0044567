// The file layer: opening with its name check and error mapping, the open-file
// name table, reads, the standard-output writer and the name questions.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cc/cc_kinds.h"
#include "cc/cc_state.h"
#include "cc/mapfile.h"
#include "msg/context.h"
#include "fs/search.h"
#include "kvxlog.h"
#include "support/catalog_writer.h"
#ifndef _WIN32
#include "os/os_posix_sigpipe.h"
#endif
#include "fs_fixture.h"

using namespace kvx;
using namespace kvx::test;

using FileOpen = FsTest;
using NameTable = FsTest;
using FileRead = FsTest;
using StdoutWriter = FsTest;
using FileStatus = FsTest;

TEST_F(FileOpen, RefusesWildcardAndControlCharactersWithoutSystemCall) {
  FakeSys fake;
  scriptOpens(fake);
  for (const char *name : {"a*b", "a?b", "a>b", "a<b", "a|b", "a\tb", "a\nb", "*"}) {
    errno = 1234;
    EXPECT_EQ(fsOpen(name, kOpenRead), -1) << name;
    EXPECT_EQ(errno, 1234) << name;
  }
  EXPECT_EQ(fsScript().createCalls, 0);
}

TEST_F(FileOpen, RealFailuresSetErrno) {
  std::string dir = tempDir();
  std::string file = writeFile(dir, "f", "x");
  errno = 0;
  EXPECT_EQ(fsOpen("", kOpenRead), -1);   // passes the check, fails in the system
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(fsOpen((dir + "/missing").c_str(), kOpenRead | kOpenBinary), -1);
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(fsOpen(file.c_str(), kOpenWrite | kOpenCreate), -1);
  EXPECT_EQ(errno, 17);
  EXPECT_EQ(fsOpen(dir.c_str(), kOpenRead), -1);   // a directory is not a file
  EXPECT_EQ(errno, 13);
  EXPECT_EQ(fsOpen((dir + "/missing/f").c_str(), kOpenRead), -1);
  EXPECT_EQ(errno, 2);
  std::string huge(40000, 'n');   // more than the 32000 wide characters a name may take
  EXPECT_EQ(fsOpen(huge.c_str(), kOpenRead), -1);
  EXPECT_EQ(errno, 13);
}

TEST_F(FileOpen, CreateWriteAndReopen) {
  std::string path = tempDir() + "/new";
  int fd = fsOpen(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenBinary);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(fsClose(fd), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  fd = fsOpen(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenTruncate | kOpenBinary);  // create always
  ASSERT_GE(fd, 3);
  EXPECT_EQ(fsClose(fd), 0);
}

TEST_F(FileOpen, WindowsErrorCodesMapToErrno) {
  FakeSys fake;
  scriptOpens(fake);
  const struct { uint32_t win; int err; } cases[] = {
      {2, 2}, {3, 2}, {4, 24}, {80, 17}, {5, 13}, {32, 13}, {206, 13},
  };
  for (auto c : cases) {
    fsScript().createError = c.win;
    errno = 0;
    EXPECT_EQ(fsOpen("name", kOpenRead), -1);
    EXPECT_EQ(errno, c.err) << c.win;
  }
}

TEST_F(FileOpen, AccessDispositionAndWrapperFlags) {
  FakeSys fake;
  scriptOpens(fake);
  const struct { int flags, access, disposition, fdFlags; } cases[] = {
      {kOpenRead | kOpenBinary, 0, 3, 0},
      {kOpenWrite, 1, 3, 0},
      {kOpenReadWrite | kOpenAppend, 1, 3, kOpenAppend},
      {3 | kOpenText, 0, 3, kOpenText},
      {kOpenWrite | kOpenCreate, 1, 1, 0},
      {kOpenWrite | kOpenTruncate, 1, 5, 0},
      {kOpenWrite | kOpenCreate | kOpenTruncate | kOpenText | kOpenAppend, 1, 2, kOpenText | kOpenAppend},
  };
  for (auto c : cases) {
    int fd = fsOpen("name", c.flags);
    EXPECT_GE(fd, 3);
    EXPECT_EQ(fsScript().lastAccess, c.access) << c.flags;
    EXPECT_EQ(fsScript().lastDisposition, c.disposition) << c.flags;
    EXPECT_EQ(fsScript().lastFdFlags, c.fdFlags) << c.flags;
    fsClose(fd);
  }
}

TEST_F(FileOpen, NetworkPathFallsBackToRuntimeOpen) {
  FakeSys fake;
  scriptOpens(fake);
  fsScript().createError = 53;
  fsScript().networkResult = 7;
  EXPECT_EQ(fsOpen("\\\\srv\\share\\f", kOpenRead | kOpenBinary), 7);
  EXPECT_EQ(fsScript().networkName, "\\\\srv\\share\\f");
  EXPECT_EQ(fsScript().networkFlags, kOpenRead | kOpenBinary);
  EXPECT_STREQ(fsNameOf(7), "\\\\srv\\share\\f");

  errno = 0;
  EXPECT_EQ(fsOpen("\\srv\\f", kOpenRead), -1);   // one backslash: no fallback
  EXPECT_EQ(fsScript().networkCalls, 1);
  EXPECT_EQ(errno, 13);
}

TEST_F(NameTable, RecordsTheNameWhileOpen) {
  std::string path = writeFile(tempDir(), "cat", "0123456789");
  int fd = fsOpen(path.c_str(), kOpenRead | kOpenBinary);
  ASSERT_GE(fd, 3);
  EXPECT_STREQ(fsNameOf(fd), path.c_str());
  EXPECT_EQ(fsNameOf(fd + 50), nullptr);
  EXPECT_EQ(fsClose(fd), 0);
  EXPECT_EQ(fsNameOf(fd), nullptr);
}

TEST_F(NameTable, HoldsAHundredNamesThenRecordsAgainAfterAClose) {
  FakeSys fake;
  scriptOpens(fake);
  char name[16];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "f%d", i);
    EXPECT_EQ(fsOpen(name, kOpenRead), 3 + i);
  }
  EXPECT_EQ(fsOpen("extra", kOpenRead), 103);   // opened, not recorded
  EXPECT_EQ(fsNameOf(103), nullptr);
  EXPECT_STREQ(fsNameOf(3), "f0");
  EXPECT_STREQ(fsNameOf(102), "f99");

  fsClose(50);
  EXPECT_EQ(fsOpen("again", kOpenRead), 104);
  EXPECT_STREQ(fsNameOf(104), "again");
  for (int i = 0; i < 100; ++i)
    if (i + 3 != 50) {
      EXPECT_NE(fsNameOf(3 + i), nullptr) << i;
    }
}

TEST_F(NameTable, FullTableReusesTheNumbersOwnEntry) {
  FakeSys fake;
  scriptOpens(fake);
  for (int i = 0; i < 100; ++i) fsOpen("f", kOpenRead);   // 3..102
  fsClose(10);
  fsClose(50);
  fsScript().nextFd = 50;   // the system hands 50 out again
  EXPECT_EQ(fsOpen("fifty", kOpenRead), 50);
  EXPECT_STREQ(fsNameOf(50), "fifty");
  EXPECT_EQ(fsNameOf(10), nullptr);
  fsScript().nextFd = 10;
  EXPECT_EQ(fsOpen("ten", kOpenRead), 10);
  EXPECT_STREQ(fsNameOf(10), "ten");
  EXPECT_STREQ(fsNameOf(50), "fifty");
}

TEST_F(NameTable, CompactsAtHalfAndKeepsLookups) {
  FakeSys fake;
  scriptOpens(fake);
  for (int i = 0; i < 10; ++i) fsOpen(std::to_string(3 + i).c_str(), kOpenRead);   // 3..12
  EXPECT_EQ(fsNameTableState().sorted, 10);
  for (int fd : {4, 6, 8, 10}) fsClose(fd);
  EXPECT_EQ(fsNameTableState().sorted, 10);   // 6 named: more than half
  fsClose(12);                                 // 5 named: compacted
  EXPECT_EQ(fsNameTableState().sorted, 5);
  EXPECT_EQ(fsNameTableState().named, 5);
  for (int fd : {3, 5, 7, 9, 11}) EXPECT_STREQ(fsNameOf(fd), std::to_string(fd).c_str());
  for (int fd : {4, 6, 8, 10, 12}) EXPECT_EQ(fsNameOf(fd), nullptr);

  // A second close of a number must not make the count drift from the names held.
  fsClose(5);
  fsClose(5);
  EXPECT_EQ(fsNameTableState().named, 4);
  for (int fd : {3, 7, 9, 11}) EXPECT_STREQ(fsNameOf(fd), std::to_string(fd).c_str());
}

TEST_F(NameTable, ReopeningANumberReplacesItsName) {
  FakeSys fake;
  scriptOpens(fake);
  fsOpen("first", kOpenRead);
  fsScript().nextFd = 3;
  fsOpen("second", kOpenRead);
  EXPECT_STREQ(fsNameOf(3), "second");
  EXPECT_EQ(fsNameTableState().named, 1);
}

TEST_F(NameTable, CloseOfZeroAndNegativeNumbers) {
  FakeSys fake;
  scriptOpens(fake);
  fsOpen("a", kOpenRead);
  EXPECT_EQ(fsClose(0), 0);
  EXPECT_EQ(fsScript().closed, std::vector<int>{0});
  EXPECT_EQ(fsNameTableState().named, 1);
  errno = 0;
  EXPECT_EQ(fsClose(-1), -1);
  EXPECT_EQ(errno, 9);
  EXPECT_EQ(fsScript().closed.size(), 1u);
}

TEST_F(NameTable, FailedNameCopyRecordsNothing) {
  FakeSys fake;
  scriptOpens(fake);
  fake.failAllocAt(1, true);
  EXPECT_EQ(fsOpen("a", kOpenRead), 3);
  EXPECT_EQ(fsNameOf(3), nullptr);
  EXPECT_EQ(fsNameTableState().named, 0);
}

TEST(SortedSearch, FindsOrGivesInsertionPoint) {
  const int32_t plain[] = {-5, 1, 3, 7, 9};
  const int32_t pairs[] = {-5, 99, 1, 99, 3, 99, 7, 99, 9, 99};
  const struct { int32_t key; int index; } cases[] = {
      {-9, 0}, {-5, 0}, {0, 1}, {1, 1}, {3, 2}, {4, 3}, {7, 3}, {9, 4}, {10, 5}, {99, 5},
  };
  for (auto c : cases) {
    EXPECT_EQ(fsSortedSearch(c.key, plain, 1, 5), c.index) << c.key;
    EXPECT_EQ(fsSortedSearch(c.key, pairs, 2, 5), c.index) << c.key;
  }
  EXPECT_EQ(fsSortedSearch(3, plain, 1, 0), 0);
  EXPECT_EQ(fsSortedSearch(3, plain, 1, -4), 0);
}

TEST_F(FileRead, PositionedAndSequentialReads) {
  // A catalog whose message 290 shows every argument, %n through the name table.
  CatalogWriter catalog;
  catalog.highest(300).finalRecord(290, "%i|%s|%i|%n|%i");
  evtsetkvxmsg(catalog.write("kvxmsgs").c_str());
  evtlevel("none");
  std::string path = writeFile(tempDir(), "r", std::string("abcdefghijklmnopqrst"));   // 20 bytes
  int fd = fsOpen(path.c_str(), kOpenRead | kOpenBinary);
  ASSERT_GE(fd, 3);
  char buf[64] = {};
  EXPECT_EQ(readfrmb(fd, 5, buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "fghi");
  EXPECT_EQ(readfrmb(fd, 18, buf, 10, 0), 2);
  EXPECT_EQ(readfrmb(fd, 500, buf, 10, 0), 0);
  EXPECT_EQ(readfrmb(fd, -1, buf, 10, 0), -1);

  FakeSys fake;
  fake.captureStdout();
  osSeek(fd, 0);
  readit(fd, buf, 20);
  EXPECT_EQ(std::string(buf, 20), "abcdefghijklmnopqrst");
  EXPECT_EQ(fake.stdoutText, "");
  EXPECT_EQ(readfrmb(fd, 16, buf, 4, 0), 4);   // does not depend on where readit left the file
  EXPECT_EQ(std::string(buf, 4), "qrst");
  osSeek(fd, 0);
  readit(fd, buf, 55);   // short: message 290, with 20 as the count read
  const std::string &out = fake.stdoutText;
  ASSERT_NE(out.find('|'), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find('|')), "|readit|20|" + std::to_string(fd) + "(" + path + ")|0\n");
  fsClose(fd);
}

// A handle modelled as the system has it: the write fails on every type the
// writer does not write to. Written first or typed first, the choice is the same.
struct TypedHandle {
  static int type, typeCalls, writeCalls;
  static std::string text;
  static int answerType() { ++typeCalls; return type; }
  static int32_t write(const void *b, uint32_t n) {
    ++writeCalls;
    if (type != kStdoutDisk && type != kStdoutChar && type != kStdoutPipe) return -1;
    text.append(static_cast<const char *>(b), n);
    return static_cast<int32_t>(n);
  }
};
int TypedHandle::type, TypedHandle::typeCalls, TypedHandle::writeCalls;
std::string TypedHandle::text;

TEST_F(StdoutWriter, WritesOnlyToFilesDevicesAndPipesInEitherOrder) {
  const struct { int type; bool written; } cases[] = {
      {kStdoutUnknown, false}, {kStdoutDisk, true}, {kStdoutChar, true}, {kStdoutPipe, true}, {4, false},
      {0x8002, false},
  };
  for (bool writeFirst : {false, true}) {
    for (auto c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << (writeFirst ? ", written first" : ", typed first"));
      FakeSys fake;
      fake.api.stdoutType = TypedHandle::answerType;
      fake.api.stdoutWrite = TypedHandle::write;
      fake.api.stdoutWriteFirst = writeFirst;
      fake.install();
      TypedHandle::type = c.type;
      TypedHandle::text.clear();
      TypedHandle::typeCalls = TypedHandle::writeCalls = 0;
      int before = g_diag.stubs.lastResort;
      EXPECT_EQ(fsStdoutWrite("hello\n", 6), 0);
      EXPECT_EQ(TypedHandle::text, c.written ? "hello\n" : "");
      EXPECT_EQ(g_diag.stubs.lastResort - before, c.written ? 0 : 1);
      // One system call for a line that goes out.
      if (writeFirst && c.written) {
        EXPECT_EQ(TypedHandle::typeCalls, 0);
      }
      if (!writeFirst && !c.written) {
        EXPECT_EQ(TypedHandle::writeCalls, 0);
      }
    }
  }
}

TEST_F(StdoutWriter, WriteFailureGivesZero) {
  for (bool writeFirst : {false, true}) {
    FakeSys fake;
    fake.api.stdoutType = [] { return static_cast<int>(kStdoutPipe); };
    fake.api.stdoutWrite = [](const void *, uint32_t) -> int32_t { return -1; };
    fake.api.stdoutWriteFirst = writeFirst;
    fake.install();
    int before = g_diag.stubs.lastResort;
    EXPECT_EQ(writeit("abc", 3), 0);
    EXPECT_EQ(fsStdoutWrite("abc", 3), 0);
    EXPECT_EQ(g_diag.stubs.lastResort, before);   // a pipe that fails is not a handle of no type
  }
}

#ifndef _WIN32
// The real writer, with standard output re-pointed between lines as a host
// may do: each line goes where standard output points at that moment, and a
// handle the writer cannot use drops the line to the writer of last resort.
TEST_F(StdoutWriter, FollowsStandardOutputReopenedBetweenLines) {
  std::string dir = tempDir(), file = dir + "/out";
  int saved = dup(1);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int toFile = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int toDir = open(dir.c_str(), O_RDONLY);
  int toNull = open("/dev/null", O_WRONLY);
  const struct { int fd; const char *line; bool dropped; } steps[] = {
      {toFile, "one\n", false}, {pipeFds[1], "two\n", false}, {toDir, "three\n", true},
      {toNull, "four\n", false}, {-1, "five\n", true}, {toFile, "six\n", false},
  };
  std::vector<int> dropped;
  for (auto &s : steps) {
    if (s.fd < 0) close(1);
    else dup2(s.fd, 1);
    int before = g_diag.stubs.lastResort;
    fsStdoutWrite(s.line, static_cast<uint32_t>(std::strlen(s.line)));
    dropped.push_back(g_diag.stubs.lastResort - before);
  }
  dup2(saved, 1);
  close(saved);
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(dropped[i], steps[i].dropped ? 1 : 0) << steps[i].line;
  char got[16] = {};
  EXPECT_EQ(read(pipeFds[0], got, sizeof got), 4);
  EXPECT_STREQ(got, "two\n");
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "one\nsix\n");
  for (int fd : {pipeFds[0], pipeFds[1], toFile, toDir, toNull}) close(fd);
}

// Whether this kernel takes the no-signal write flag: then a write to a
// closed pipe raises no SIGPIPE at all, else one is raised under a hold.
bool kernelTakesNoSignalFlag() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  struct iovec v = {const_cast<char *>("x"), 1};
  bool taken = pwritev2(fds[1], &v, 1, -1, 0x100) == 1;
  close(fds[0]);
  close(fds[1]);
  return taken;
}

// A console line to a pipe nobody reads any more: the host is not ended by
// SIGPIPE, the write takes the failure path (EPIPE), and the host's signal
// mask and pending signals are as they were. A host that blocks SIGPIPE
// itself keeps the one its write raised, where the kernel raises one.
TEST_F(StdoutWriter, ClosedPipeNeverEndsTheHost) {
  const bool kernelFlag = kernelTakesNoSignalFlag();
  for (bool hold : {false, true})
  for (bool hostBlocks : {false, true}) {
    SCOPED_TRACE(hostBlocks ? "the host blocks SIGPIPE" : "SIGPIPE at its default");
    SCOPED_TRACE(hold ? "written under a hold" : "written as this kernel allows");
    const bool noSignal = kernelFlag && !hold;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (hold) posixRefuseNoSignalFlagForTests();
      signal(SIGPIPE, SIG_DFL);
      sigset_t pipeSet, mask, pending;
      sigemptyset(&pipeSet);
      sigaddset(&pipeSet, SIGPIPE);
      pthread_sigmask(hostBlocks ? SIG_BLOCK : SIG_UNBLOCK, &pipeSet, nullptr);
      int fds[2];
      if (pipe(fds) != 0) _exit(10);
      close(fds[0]);
      dup2(fds[1], 1);
      errno = 0;
      int32_t n = osStdoutWrite("lost\n", 5);
      int err = errno;
      msgd("Nobody reads this line");
      fsStdoutWrite("nor this\n", 9);
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      sigpending(&pending);
      if (n != -1 || err != EPIPE) _exit(11);
      if (writeit("x", 1) != 0) _exit(12);
      if (sigismember(&mask, SIGPIPE) != (hostBlocks ? 1 : 0)) _exit(13);
      if (sigismember(&pending, SIGPIPE) != (hostBlocks && !noSignal ? 1 : 0)) _exit(14);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Processes forked after the catalog was opened share its file position;
// each reads its own records all the same, at the same time as the others.
TEST_F(FileRead, ForkedChildrenReadEveryMessageOfTheOpenCatalog) {
  constexpr int kMessages = 2000, kChildren = 8;
  CatalogWriter catalog;
  catalog.highest(kMessages);
  for (int n = 1; n <= kMessages; ++n) catalog.finalRecord(n, "Message " + std::to_string(n) + " of the catalog");
  evtsetkvxmsg(catalog.write("kvxmsgs").c_str());
  char out[512];
  msgp(0, 1, out);   // opens the catalog in the parent
  ASSERT_STREQ(out, "Message 1 of the catalog");
  int start[2];   // the children start together when the parent closes it
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(2);
      int wrong = 0;
      auto check = [&](int n) {
        msgp(0, n, out);
        if (std::string(out) != "Message " + std::to_string(n) + " of the catalog") ++wrong;
      };
      for (int k = 0; k < kMessages; ++k) check(1 + (k * 7 + c * 251) % kMessages);   // each child in its own order
      for (int k = 0; k < 2000; ++k) check(k % 2 ? 140 : 337);   // never cached: read every time
      msgClose();   // and once more from a file of its own
      for (int n = 1; n <= kMessages; ++n) check(n);
      _exit(wrong == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child read a wrong text";
  }
}
#endif

TEST_F(FileStatus, FilesDirectoriesAndMissingNames) {
  std::string dir = tempDir();
  std::string file = writeFile(dir, "f", "x");
  EXPECT_EQ(fsStatus(file.c_str()), kFileExists);
  EXPECT_EQ(fsStatus(dir.c_str()), kFileIsDir);
  EXPECT_EQ(fsStatus((dir + "/nope").c_str()), kFileNotFound);
  EXPECT_EQ(fsStatus(""), kFileNotFound);
  EXPECT_EQ(fsIsDirectory(dir.c_str()), 1);
  EXPECT_EQ(fsIsDirectory(file.c_str()), 0);
  EXPECT_EQ(fsIsDirectory((dir + "/nope").c_str()), 0);
  std::wstring wdir = std::filesystem::path(dir).wstring();
  EXPECT_EQ(fsIsDirectoryWide(wdir.c_str()), 1);
  EXPECT_EQ(fsIsDirectoryWide((wdir + L"/f").c_str()), 0);

  auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(file, when);
  OsStat st;
  ASSERT_EQ(osStat(file.c_str(), &st), 0);
  int32_t mtime = 0;
  EXPECT_EQ(fsModTime(file.c_str(), &mtime), kFileExists);
  EXPECT_EQ(mtime, st.mtime);
  EXPECT_LT(mtime, osNow() - 49 * 3600);
  mtime = 7;
  EXPECT_EQ(fsModTime(dir.c_str(), &mtime), kFileIsDir);
  EXPECT_EQ(mtime, 7);
}

TEST_F(FileStatus, DriveFormAndDotNeedNoSystemCall) {
  FakeSys fake;
  static int calls;
  calls = 0;
  fake.api.access = [](const char *) { ++calls; return -1; };
  fake.api.stat = [](const char *, OsStat *) { ++calls; return -1; };
  fake.api.fileAttributes = [](const char *) { ++calls; return 0xFFFFFFFFu; };
  fake.install();
  for (const char *name : {"C:", "z:", "."}) EXPECT_EQ(fsStatus(name), kFileIsDir) << name;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(fsStatus("C:x"), kFileNotFound);
  EXPECT_EQ(fsStatus(".."), kFileNotFound);
  EXPECT_GT(calls, 0);
}

TEST_F(FileStatus, UnreadableStatusOfAnExistingFile) {
  FakeSys fake;
  fake.api.access = [](const char *) { return 0; };
  fake.api.fileAttributes = [](const char *) { return 0x80u; };
  fake.api.stat = [](const char *, OsStat *) { return -1; };
  fake.install();
  int32_t mtime = 12345;
  EXPECT_EQ(fsModTime("x", &mtime), kFileExists);
  EXPECT_EQ(mtime, 0);
  fake.api.fileAttributes = [](const char *) { return 0x10u; };
  fake.install();
  EXPECT_EQ(fsStatus("x"), kFileIsDir);
}

// A double-byte process code page: bytes 0x81-0x9F lead one trailing byte,
// which may be any byte, "*" and "\" included.
TEST_F(FsTest, MultiByteNamesSkipTrailingBytes) {
  static CodePageRecord dbcs{};
  dbcs.count = 256;
  dbcs.flags = mapfile::kAttrMultiByte;
  for (int b = 0x81; b <= 0x9F; ++b) dbcs.lengths[b] = 1;
  const CodePageRecord *saved = g_cc.processCodePage;
  g_cc.processCodePage = &dbcs;

  FakeSys fake;
  scriptOpens(fake);
  EXPECT_GE(fsOpen("a\x81*b", kOpenRead), 3);   // "*" trails a lead byte
  EXPECT_GE(fsOpen("a\x81", kOpenRead), 3);     // a lead byte before the NUL
  EXPECT_EQ(fsScript().createCalls, 2);
  EXPECT_EQ(fsOpen("a\x81*b*", kOpenRead), -1);
  EXPECT_EQ(fsOpen("\x81\x81*", kOpenRead), -1);   // the second 0x81 is a trailing byte
  EXPECT_EQ(fsScript().createCalls, 2);

  char trail[] = "ab\x81\\";
  EXPECT_EQ(fsRemoveTrailingSeparator(trail, '\\'), 4);
  char plain[] = "a\x81x\\";
  EXPECT_EQ(fsRemoveTrailingSeparator(plain, '\\'), 3);
  g_cc.processCodePage = saved;
}
