// Events to a central collector: msgd to a private rsyslogd on loopback over
// tcp:// and relp:// from 1 and 8 threads, beside glibc syslog(3) to the
// same rsyslogd's local socket. The time per iteration is the caller's cost
// per event; "delivered_per_s" is the events the collector took a second,
// from the first call until the queue was drained. The rsyslogd is the
// bench's own (its /dev/log in a private mount namespace, ephemeral ports,
// everything it receives written to /dev/null). Needs root and rsyslogd with imrelp;
// skips otherwise.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "evt/evt.h"
#include "evt/sink.h"
#include "kvxlog.h"
#include "os/os.h"

namespace {

const char kText[] = "Unable to open file /var/db/orders/orders1.db, errno 2 (2)";

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// An rsyslogd for one benchmark, with imtcp, imrelp and /dev/log, standard
// output to /dev/null meanwhile; stopped, and /dev given back, at its end.
struct Collector {
  std::string why;
  int tcp = -1, relp = -1;
  pid_t pid = -1;
  int saved = -1;
  bool mounted = false;
  std::string dir;

  Collector() {
    static bool isolated = false;
    if (!isolated) {
      if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = "needs root and a mount namespace of its own";
        return;
      }
      isolated = true;
    }
    const char *daemon = "/usr/sbin/rsyslogd";
    if (access(daemon, X_OK) != 0) {
      why = "no rsyslogd (Debian package rsyslog, and rsyslog-relp)";
      return;
    }
    char tmpl[] = "/tmp/kvxbench-collector.XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    int null = open("/dev/null", O_RDWR);
    std::fflush(stdout);
    saved = dup(1);
    dup2(null, 1);
    if (dir.empty() || mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
      why = "cannot mount a private /dev";
      close(null);
      return;
    }
    mounted = true;
    mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));  // what the collector writes to, and reads
    mknod("/dev/urandom", S_IFCHR | 0666, makedev(1, 9));
    tcp = freePort();
    relp = freePort();
    std::ofstream(dir + "/rsyslog.conf")
        << "global(workDirectory=\"" << dir << "\")\n"
        << "module(load=\"imuxsock\" SysSock.Name=\"/dev/log\" SysSock.RateLimit.Interval=\"0\")\n"
        << "module(load=\"imtcp\")\ninput(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << tcp << "\")\n"
        << "module(load=\"imrelp\")\ninput(type=\"imrelp\" address=\"127.0.0.1\" port=\"" << relp << "\")\n"
        << "*.* action(type=\"omfile\" file=\"/dev/null\")\n";
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      int log = open((dir + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0), dup2(log, 1), dup2(log, 2);
      std::string conf = dir + "/rsyslog.conf", pidFile = dir + "/pid";
      execl(daemon, daemon, "-n", "-f", conf.c_str(), "-i", pidFile.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(null);
    for (int i = 0; i < 200 && !(listening(tcp) && listening(relp)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!listening(tcp) || !listening(relp)) {
      std::ifstream log(dir + "/log");
      std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      why = "rsyslogd did not listen (is rsyslog-relp installed?): " + said.substr(0, 300);
    }
  }
  ~Collector() {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    if (mounted) umount2("/dev", MNT_DETACH);
    if (saved >= 0) {
      std::fflush(stdout);
      dup2(saved, 1);
      close(saved);
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

Collector *g_collector = nullptr;
Collector &collector() { return *g_collector; }
void startCollector(const benchmark::State &) { g_collector = new Collector; }
void stopCollector(const benchmark::State &) {
  delete g_collector;
  g_collector = nullptr;
  unsetenv("KVX_EVENTLOG");
  kvx::evtConfigChanged();
}

// Where the calls of one run stand: the threads that finished, and the run's start.
std::atomic<int> g_finished{0};
std::chrono::steady_clock::time_point g_began;

void toCollector(benchmark::State &state, const char *scheme) {
  Collector &c = collector();
  if (!c.why.empty()) return state.SkipWithError(c.why.c_str());
  if (state.thread_index() == 0) {
    std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(scheme[0] == 't' ? c.tcp : c.relp);
    setenv("KVX_EVENTLOG", url.c_str(), 1);
    setenv("KVX_REMOTE_QUEUE", "268435456", 1);  // no drops: what is measured is the collector's pace
    setenv("KVX_REMOTE_DRAIN_MS", "600000", 1);
    kvx::evtConfigChanged();
    evtlevel("full");
    g_finished = 0;
    g_began = std::chrono::steady_clock::now();
  }
  for (auto _ : state) msgd("%s", kText);
  ++g_finished;
  if (state.thread_index() != 0) return;
  while (g_finished.load() < state.threads()) std::this_thread::yield();
  kvx::osLockProcess();
  kvx::evtSinkClose();  // waits until the collector has every event
  kvx::osUnlockProcess();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_began).count();
  state.counters["delivered_per_s"] = static_cast<double>(state.iterations()) * state.threads() / seconds;
}

void BM_msgd_tcp_collector(benchmark::State &state) { toCollector(state, "tcp"); }
void BM_msgd_relp_collector(benchmark::State &state) { toCollector(state, "relp"); }
BENCHMARK(BM_msgd_tcp_collector)->Threads(1)->Threads(8)->UseRealTime()->Setup(startCollector)->Teardown(stopCollector);
BENCHMARK(BM_msgd_relp_collector)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Setup(startCollector)
    ->Teardown(stopCollector);

// The reference: glibc syslog(3) to the same rsyslogd's /dev/log.
void BM_syslog3_local_rsyslogd(benchmark::State &state) {
  Collector &c = collector();
  if (!c.why.empty()) return state.SkipWithError(c.why.c_str());
  if (state.thread_index() == 0) openlog("KAVEX", LOG_PID, LOG_USER);
  for (auto _ : state) syslog(LOG_INFO, "event 0: %s", kText);
}
BENCHMARK(BM_syslog3_local_rsyslogd)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Setup(startCollector)
    ->Teardown(stopCollector);

}  // namespace
