// Events at level full against the system's own clients to the same socket:
// msgd (console line to /dev/null and the event) against glibc syslog(3) on
// /dev/log (alone, and with the same console line), and against
// sd_journal_send on the journal socket where
// libsystemd is built in. The sockets are the bench's own, drained by a
// reader thread, bound over /dev and /run in a private mount namespace, so
// the machine's logger never sees a message. Needs root; skips otherwise.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifdef KVX_BENCH_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

#include "catalog/compiler.h"
#include "kvx_bench.h"
#include "kvxlog.h"

namespace {

const char kText[] = "Unable to open file /var/db/orders/orders1.db, errno 2 (2)";

// A datagram socket at `path` inside a tmpfs mounted over `mountPoint`, read
// by a thread until the object goes; standard output to /dev/null meanwhile.
class PrivateLogger {
 public:
  PrivateLogger(const char *mountPoint, const std::string &path) : mount_(mountPoint) {
    static bool isolated = false;
    if (!isolated) {
      if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_ = "needs root and a mount namespace of its own";
        return;
      }
      isolated = true;
    }
    int null = open("/dev/null", O_WRONLY);
    saved_ = dup(1);
    dup2(null, 1);
    close(null);
    if (mount("tmpfs", mountPoint, "tmpfs", 0, "mode=0755") != 0) {
      why_ = std::string("cannot mount a tmpfs on ") + mountPoint;
      return;
    }
    mounted_ = true;
    std::string dir = path.substr(0, path.rfind('/'));
    for (size_t at = std::strlen(mountPoint) + 1; at <= dir.size(); ++at)
      if (at == dir.size() || dir[at] == '/') mkdir(dir.substr(0, at).c_str(), 0755);
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
      why_ = "cannot bind " + path;
      return;
    }
    int big = 1 << 22;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    timeval tv{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    reader_ = std::thread([this] {
      static char buf[1 << 16];
      while (!stop_) received_ += recv(fd_, buf, sizeof buf, 0) > 0;
    });
  }
  ~PrivateLogger() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    if (mounted_) umount2(mount_, MNT_DETACH);
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  const std::string &why() const { return why_; }
  long received() const { return received_; }

 private:
  const char *mount_;
  std::string why_;
  bool mounted_ = false;
  int fd_ = -1, saved_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> received_{0};
  std::thread reader_;
};

void prepareLibrary(const char *eventlog) {
  eventlog ? setenv("KVX_EVENTLOG", eventlog, 1) : unsetenv("KVX_EVENTLOG");
  unsetenv("KVX_SYSLOG_SOCKET");
  unsetenv("KVX_JOURNAL_SOCKET");
  unsetenv("KVX_SYSLOG_FORMAT");
  setenv("KVXMSGS", KVX_BINARY_DIR "/messages/kvxmsgs", 1);
  std::string reg = "/tmp/kvxbench-registry-" + std::to_string(getpid());
  setenv("KVX_REGISTRY_DIR", reg.c_str(), 1);
  evtlevel("full");
  evtsetsrc("");
}

void BM_msgd_full_syslog(benchmark::State &state) {
  PrivateLogger logger("/dev", "/dev/log");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  prepareLibrary("syslog");
  for (auto _ : state) msgd("%s", kText);
  evtlevel("normal");
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_msgd_full_syslog);

// A catalog message's event carries its identity (MESSAGE_ID, the name its
// source gave it): the same event as above, numbered, from a catalog of one.
void BM_msgn_full_syslog(benchmark::State &state) {
  PrivateLogger logger("/dev", "/dev/log");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  prepareLibrary("syslog");
  const std::string source = "30001\t%BUnable to open file %s, errno %i (%i)\n";
  kvx::CatImage img;
  char err[128];
  if (kvx::catCompile(source.data(), source.size(), &img, err, sizeof err) != 0) return state.SkipWithError(err);
  const std::string path = "/tmp/kvxbench-event-" + std::to_string(getpid()) + ".kvxmsgs";
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(img.bytes, 1, img.size, f);
  std::fclose(f);
  kvx::catImageFree(&img);
  evtsetkvxmsg(path.c_str());
  for (auto _ : state) msgn(30001, "/var/db/orders/orders1.db", 2, 2);
  msgClose();
  evtsetkvxmsg("");
  unlink(path.c_str());
  evtlevel("normal");
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_msgn_full_syslog);

void BM_syslog3(benchmark::State &state) {
  PrivateLogger logger("/dev", "/dev/log");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  openlog("KAVEX", LOG_PID, LOG_USER);
  for (auto _ : state) syslog(LOG_INFO, "event 0: %s", kText);
  closelog();
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_syslog3);

// syslog(3) plus the console line msgd also writes, with its type test
// (fstat + write): the same work, system call for system call.
void BM_syslog3_console(benchmark::State &state) {
  PrivateLogger logger("/dev", "/dev/log");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  openlog("KAVEX", LOG_PID, LOG_USER);
  struct stat st;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fstat(1, &st));
    benchmark::DoNotOptimize(write(1, kText, sizeof kText - 1));
    syslog(LOG_INFO, "event 0: %s", kText);
  }
  closelog();
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_syslog3_console);

// The same by hand with the line formatted first: snprintf, write(2) of the
// console line, syslog(3) of the event.
void BM_snprintf_write_syslog3(benchmark::State &state) {
  PrivateLogger logger("/dev", "/dev/log");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  openlog("KAVEX", LOG_PID, LOG_USER);
  char line[512];
  for (auto _ : state) {
    int n = std::snprintf(line, sizeof line, "%s\n", kText);
    benchmark::DoNotOptimize(write(1, line, static_cast<size_t>(n)));
    syslog(LOG_INFO, "event 0: %s", kText);
  }
  closelog();
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_snprintf_write_syslog3);

// An event whose two arguments are named fields against the same event
// without notes, in the same run: the fields cost what their bytes cost.
void fieldsToJournal(benchmark::State &state, bool named) {
  PrivateLogger logger("/run", "/run/systemd/journal/socket");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  prepareLibrary(nullptr);
  if (named)
    for (auto _ : state) msgd("Backup %s<job> took %i<seconds> seconds", "orders", 42);
  else
    for (auto _ : state) msgd("Backup %s took %i seconds", "orders", 42);
  evtlevel("normal");
  state.counters["delivered"] = static_cast<double>(logger.received());
}
void BM_msgd_fields_journal(benchmark::State &state) { fieldsToJournal(state, true); }
void BM_msgd_nofields_journal(benchmark::State &state) { fieldsToJournal(state, false); }
KVX_BENCHMARK(BM_msgd_fields_journal);
KVX_BENCHMARK(BM_msgd_nofields_journal);

void fieldsToEventFile(benchmark::State &state, bool named) {
  std::string file = "/tmp/kvxbench-fields-" + std::to_string(getpid()) + ".json";
  std::string where = "file:" + file;
  int null = open("/dev/null", O_WRONLY), saved = dup(1);
  dup2(null, 1);
  close(null);
  setenv("KVX_FILE_FORMAT", "json", 1);
  prepareLibrary(where.c_str());
  if (named)
    for (auto _ : state) msgd("Backup %s<job> took %i<seconds> seconds", "orders", 42);
  else
    for (auto _ : state) msgd("Backup %s took %i seconds", "orders", 42);
  evtlevel("normal");
  unsetenv("KVX_FILE_FORMAT");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  unlink(file.c_str());
}
void BM_msgd_fields_evtfile(benchmark::State &state) { fieldsToEventFile(state, true); }
void BM_msgd_nofields_evtfile(benchmark::State &state) { fieldsToEventFile(state, false); }
KVX_BENCHMARK(BM_msgd_fields_evtfile);
KVX_BENCHMARK(BM_msgd_nofields_evtfile);

#ifdef KVX_BENCH_HAVE_SYSTEMD
void BM_msgd_full_journal(benchmark::State &state) {
  PrivateLogger logger("/run", "/run/systemd/journal/socket");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  prepareLibrary(nullptr);  // the journal, because its socket is there
  for (auto _ : state) msgd("%s", kText);
  evtlevel("normal");
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_msgd_full_journal);

void BM_sd_journal_send(benchmark::State &state) {
  PrivateLogger logger("/run", "/run/systemd/journal/socket");
  if (!logger.why().empty()) return state.SkipWithError(logger.why().c_str());
  int pid = getpid();
  uint32_t sequence = 0;
  for (auto _ : state)
    sd_journal_send("MESSAGE=%s", kText, "PRIORITY=6", "SYSLOG_FACILITY=1", "SYSLOG_IDENTIFIER=KAVEX", "SYSLOG_PID=%d",
                    pid, "KVX_EVENT_ID=0", "KVX_EVENT_TYPE=information", "KVX_EVENT_SEQUENCE=%u", ++sequence, nullptr);
  state.counters["delivered"] = static_cast<double>(logger.received());
}
KVX_BENCHMARK(BM_sd_journal_send);
#endif

}  // namespace
