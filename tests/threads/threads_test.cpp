// Every export from many threads at once, through the public interface only:
// sixteen threads log, format and read a catalog message together, and every
// console line and every event comes out exactly once and whole. On Linux a
// child forked while they run can still log and exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "kvxlog.h"
#include "support/catalog_writer.h"
#include "support/test_env.h"

namespace {

constexpr int kThreads = 16;
// Enough iterations for the threads to overlap many times, few enough for a
// run of a few seconds where every call is slow.
#if defined(_WIN32)
constexpr int kIterations = 500;  // under Wine each write and event is a server round trip
#elif defined(KVX_UNDER_TSAN)
constexpr int kIterations = 1000;
#else
constexpr int kIterations = 2000;
#endif
constexpr int kCatalogEvery = 16;  // iterations between two catalog reads
constexpr int kCatalogMessage = 5194;
const char kFormat[] = "%Lthread %i line %i";

std::string lineText(int thread, int iteration) {
  return "thread " + std::to_string(thread) + " line " + std::to_string(iteration);
}

// Standard output goes to a file while the object lives; the library's own
// writes follow, on Windows through the process's standard handle. The file
// is opened without append, like a shell's "> file": each line must still be
// one write.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::filesystem::path &path) {
    std::fflush(stdout);
#ifdef _WIN32
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    file_ = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, file_);
    ok_ = file_ != INVALID_HANDLE_VALUE;
#else
    saved_ = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok_ = saved_ >= 0 && fd >= 0 && dup2(fd, 1) == 1;
    if (fd >= 0) close(fd);
#endif
  }
  ~StdoutToFile() { restore(); }
  StdoutToFile(const StdoutToFile &) = delete;
  StdoutToFile &operator=(const StdoutToFile &) = delete;

  bool ok() const { return ok_; }
  void restore() {
    std::fflush(stdout);
#ifdef _WIN32
    if (file_ == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
#else
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
#endif
  }

 private:
  bool ok_ = false;
#ifdef _WIN32
  HANDLE saved_ = nullptr;
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int saved_ = -1;
#endif
};

std::string readFrom(const std::filesystem::path &path, std::streamoff offset = 0) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text; a last line without its newline is kept as it is.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + " (no newline)");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// How the lines written differ from the expected ones, each expected exactly
// once and nothing else; empty when they agree.
std::string mismatch(const std::vector<std::string> &lines, const std::vector<std::string> &expected) {
  std::map<std::string, int> seen;
  for (const std::string &line : lines) ++seen[line];
  std::vector<std::string> missing, repeated, unexpected;
  for (const std::string &line : expected) {
    auto it = seen.find(line);
    if (it == seen.end()) {
      missing.push_back(line);
      continue;
    }
    if (it->second > 1) repeated.push_back(line + " (x" + std::to_string(it->second) + ")");
    seen.erase(it);
  }
  for (const auto &[line, count] : seen) unexpected.push_back(line + " (x" + std::to_string(count) + ")");
  std::string report;
  auto add = [&report](const char *what, const std::vector<std::string> &which) {
    if (which.empty()) return;
    report += std::to_string(which.size()) + " " + what + ", e.g.";
    for (size_t i = 0; i < which.size() && i < 3; ++i) report += " [" + which[i] + "]";
    report += "\n";
  };
  add("missing", missing);
  add("repeated", repeated);
  add("unexpected", unexpected);
  return report;
}

#ifndef _WIN32
// The texts of the event file's lines, "<14>KAVEX[PID]: event 0: TEXT" for an
// information message by format; a line of another shape is kept whole.
std::vector<std::string> eventTexts(const std::string &file) {
  static const char kMark[] = "]: event 0: ";
  std::vector<std::string> texts;
  for (const std::string &line : linesOf(file)) {
    size_t mark = line.find(kMark);
    // After the time: "2026-12-25T06:29:10.899+00:00 <14>KAVEX[...".
    bool shaped = line.find(" <14>KAVEX[") == 29 && mark != std::string::npos;
    texts.push_back(shaped ? line.substr(mark + std::strlen(kMark)) : line);
  }
  return texts;
}

std::filesystem::path eventFile() {
  const char *log = std::getenv("KVX_EVENTLOG");
  if (!log || std::strncmp(log, "file:", 5) != 0) return {};
  return log + 5;
}

// Forks once the loggers are under way; the child logs one line and exits.
// Empty when it exited 0 in time, else what went wrong.
std::string forkAChildThatLogs(const std::atomic<int> &done, int after) {
  while (done.load() < after) std::this_thread::yield();
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) _exit(msgd("child %i", 1) == 0 ? 0 : 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (got == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return "the child did not exit within 20 s (a lock held across fork?)";
  }
  if (got != pid) return "waitpid failed";
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "the child exited " + std::to_string(WEXITSTATUS(status));
  return "";
}
#endif

// Where a thread's lines come out of their order: empty when every thread's
// lines follow each other as that thread logged them.
std::string outOfOrder(const std::vector<std::string> &lines) {
  std::map<int, int> next;  // thread -> the iteration its next line must carry
  for (const std::string &line : lines) {
    int t = -1, i = -1;
    if (std::sscanf(line.c_str(), "thread %d line %d", &t, &i) != 2) continue;
    if (i != next[t])
      return "thread " + std::to_string(t) + " wrote line " + std::to_string(i) + " where line " +
             std::to_string(next[t]) + " was due";
    next[t] = i + 1;
  }
  return "";
}

// One kind of fault a logger thread found: how often, and the first one.
struct Fault {
  int count = 0;
  std::string first;
  void note(const std::string &what) {
    if (count++ == 0) first = what;
  }
};

struct Faults {
  Fault dropped, formatted, catalog;
};

TEST(Threads, EveryLineAndEventOnceAndWholeFromSixteenThreads) {
  ASSERT_EQ(evtlevel("full"), 0);
  // The single-threaded results the threads must reproduce.
  char expectedCatalog[512];
  char *end = msgp(0, kCatalogMessage, expectedCatalog, "X");
  ASSERT_NE(std::strstr(expectedCatalog, "X"), nullptr) << expectedCatalog;
  ASSERT_EQ(end, expectedCatalog + std::strlen(expectedCatalog));
  char probe[512];
  const unsigned expectedFlags = msgb(probe, kFormat, 0, 0);
  ASSERT_STREQ(probe, lineText(0, 0).c_str());

  namespace fs = std::filesystem;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path dir = fs::temp_directory_path() / ("kvx-threads-" + std::to_string(stamp));
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path console = dir / "stdout.txt";
#ifndef _WIN32
  const fs::path events = eventFile();
  ASSERT_FALSE(events.empty()) << "KVX_EVENTLOG names no file";
  const std::streamoff eventsBefore = fs::exists(events) ? static_cast<std::streamoff>(fs::file_size(events, ec)) : 0;
#endif

  std::vector<Faults> faults(kThreads);
  std::atomic<bool> go{false};
  std::atomic<int> done{0};  // iterations finished, all threads together
  auto logger = [&](int t) {
    Faults &f = faults[t];
    char buf[512];
    char catalog[512];
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kIterations; ++i) {
      const std::string text = lineText(t, i);
      if (msgd(kFormat, t, i) != 0) f.dropped.note("msgd dropped [" + text + "]");
      unsigned flags = msgb(buf, kFormat, t, i);
      if (flags != expectedFlags || text != buf)
        f.formatted.note("msgb gave [" + std::string(buf) + "] flags " + std::to_string(flags) + " for [" + text + "]");
      if (i % kCatalogEvery == 0) {
        char *at = msgp(0, kCatalogMessage, catalog, "X");
        if (std::strcmp(catalog, expectedCatalog) != 0 || at != catalog + std::strlen(catalog))
          f.catalog.note("msgp gave [" + std::string(catalog) + "]");
      }
      done.fetch_add(1);
    }
  };

  std::string childFault;
  {
    StdoutToFile capture(console);
    ASSERT_TRUE(capture.ok()) << "cannot redirect standard output to " << console;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(logger, t);
#ifndef _WIN32
    std::thread forker([&] { childFault = forkAChildThatLogs(done, kThreads * kIterations / 4); });
#endif
    go.store(true);
    for (std::thread &t : threads) t.join();
#ifndef _WIN32
    forker.join();
#endif
  }

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(faults[t].dropped.count, 0) << faults[t].dropped.first;
    EXPECT_EQ(faults[t].formatted.count, 0) << faults[t].formatted.first;
    EXPECT_EQ(faults[t].catalog.count, 0) << faults[t].catalog.first;
  }

  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kIterations; ++i) expected.push_back(lineText(t, i));
#ifndef _WIN32
  EXPECT_EQ(childFault, "");
  expected.push_back("child 1");
  const std::vector<std::string> eventLines = eventTexts(readFrom(events, eventsBefore));
  EXPECT_EQ(mismatch(eventLines, expected), "") << "in the event file " << events;
  EXPECT_EQ(outOfOrder(eventLines), "") << "in the event file " << events;
#endif
  // Lines of threads logging at once are joined into shared writes: each
  // still whole, once, and in its thread's order.
  const std::vector<std::string> consoleLines = linesOf(readFrom(console));
  EXPECT_EQ(mismatch(consoleLines, expected), "") << "on standard output";
  EXPECT_EQ(outOfOrder(consoleLines), "") << "on standard output";

  // The last message is the last one any thread logged: a final iteration's.
  char last[512];
  evtlastmsg(last);
  bool isAFinalText = false;
  for (int t = 0; t < kThreads; ++t) isAFinalText = isAFinalText || lineText(t, kIterations - 1) == last;
  EXPECT_TRUE(isAFinalText) << "evtlastmsg gave [" << last << "]";

  evtlevel("normal");
  fs::remove_all(dir, ec);
}

// A cached message is read without the process lock: threads reading it
// while another closes the catalog again and again still get its text whole.
TEST(Threads, CachedMessagesWhileAnotherThreadClosesTheCatalog) {
  char expected[512];
  msgp(0, kCatalogMessage, expected, "X");
  ASSERT_NE(std::strstr(expected, "X"), nullptr) << expected;
  constexpr int kReaders = 4;
  std::vector<Fault> faults(kReaders);
  std::atomic<int> running{kReaders};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      char text[512];
      for (int i = 0; i < kIterations; ++i) {
        char *end = msgp(0, kCatalogMessage, text, "X");
        if (std::strcmp(text, expected) != 0 || end != text + std::strlen(text))
          faults[t].note("msgp gave [" + std::string(text) + "]");
      }
      running.fetch_sub(1);
    });
  }
  std::thread closer([&] {
    while (running.load() > 0) {
      msgClose();
      std::this_thread::yield();
    }
  });
  for (std::thread &t : readers) t.join();
  closer.join();
  for (int t = 0; t < kReaders; ++t) EXPECT_EQ(faults[t].count, 0) << faults[t].first;
}

// A thousand cached messages, read by threads while the cache grows past
// the point where it indexes its entries and grows that index, and while
// another thread closes the catalog after every 1,500 reads: each text whole.
TEST(Threads, ManyCachedMessagesWhileTheCacheGrowsAndCloses) {
  constexpr int kFirst = 20001, kCount = 1000, kReaders = 4, kRounds = 3, kCloseEvery = 1500;
  kvx::test::CatalogWriter w;
  w.highest(kFirst + kCount);
  for (int n = kFirst; n < kFirst + kCount; ++n) w.finalRecord(n, "text " + std::to_string(n));
  evtsetkvxmsg(w.write("many").c_str());
  msgClose();
  std::vector<Fault> faults(kReaders);
  std::atomic<int> reads{0}, running{kReaders};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      char text[512];
      for (int i = 0; i < kRounds * kCount; ++i) {
        int n = kFirst + (i + t * kCount / kReaders) % kCount;
        msgp(0, n, text);
        if (text != "text " + std::to_string(n)) faults[t].note("msgp " + std::to_string(n) + " gave [" + text + "]");
        reads.fetch_add(1);
      }
      running.fetch_sub(1);
    });
  }
  std::thread closer([&] {
    for (int next = kCloseEvery; running.load() > 0; std::this_thread::yield()) {
      if (reads.load() < next) continue;
      msgClose();
      next += kCloseEvery;
    }
  });
  for (std::thread &t : readers) t.join();
  closer.join();
  for (int t = 0; t < kReaders; ++t) EXPECT_EQ(faults[t].count, 0) << faults[t].first;
  msgClose();
  evtsetkvxmsg("");
}

}  // namespace
