// The subprocess runner of the CLI suite (see cli_run.h).
#include "cli_run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/fake_sys.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kvx::test {
namespace {

// Drops a carriage return only where a line feed follows, so a lone one stays: "a\r\nb\rc" becomes
// "a\nb\rc".
std::string unCr(std::string s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
  return r;
}

#ifdef _WIN32
// One argument as the runtime's command-line parser reads it back.
std::string quoted(const std::string &a) {
  // Backslashes are held back until the next character shows what they mean: before a quote they
  // are doubled plus one to escape it (one backslash and a quote become three and the quote),
  // before anything else they stay as they are.
  std::string r = "\"";
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') r.append(2 * slashes + 1, '\\');
    else r.append(slashes, '\\');
    slashes = 0;
    r += c;
  }
  // Trailing backslashes are doubled, or the last would escape the closing quote and run this
  // argument into the next.
  r.append(2 * slashes, '\\');
  return r + "\"";
}

HANDLE inheritableFile(const std::string &path) {
  // TRUE makes the handle inheritable; without it the child could not use the file as its standard
  // stream.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawn(const std::vector<std::string> &args, const std::string &dir, const std::string &out,
          const std::string &err) {
  std::string line = quoted(nativePath(KVX_CLI_PATH));
  for (const std::string &a : args) line += " " + quoted(a);
  HANDLE o = out == kClosed ? nullptr : inheritableFile(out), e = inheritableFile(err);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = o;
  si.hStdError = e;
  PROCESS_INFORMATION pi{};
  int status = -1;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (o) CloseHandle(o);
  CloseHandle(e);
  return status;
}
#else
int spawn(const std::vector<std::string> &args, const std::string &dir, const std::string &out,
          const std::string &err) {
  std::vector<char *> argv;
  std::string path = KVX_CLI_PATH;
  argv.push_back(path.data());
  // execv takes pointers to writable characters, so argv points into these copies, which must
  // outlive the call and not be resized.
  std::vector<std::string> copies = args;
  for (std::string &a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Both files are opened before descriptor 1 is closed, or the error file could be given number
    // 1, and before chdir, so a relative path still means the parent's folder.
    int o = out == kClosed ? -1 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if ((o < 0 && out != kClosed) || e < 0) _exit(126);
    if (o < 0) close(1);
    else dup2(o, 1);
    dup2(e, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int s = 0;
  if (waitpid(pid, &s, 0) != pid) return -1;
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}
#endif

}  // namespace

// Reads bytes unchanged to the end; a file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

CliResult runCli(const std::vector<std::string> &args, const std::string &stdoutTo) {
  std::string dir = tempDir();
  std::string out = stdoutTo.empty() ? dir + "/out" : stdoutTo, err = dir + "/err";
  CliResult r;
  // spawn returns only after the child has ended, so both files are complete when read below.
  r.status = spawn(args, dir, out, err);   // in its own folder: files it leaves stay there
  if (stdoutTo.empty()) r.out = unCr(slurp(out));
  r.err = unCr(slurp(err));
  return r;
}

ScopedEnv::ScopedEnv(const char *name, const std::string &value) : name_(name) {
  // The old value is copied before the variable changes, since that change may invalidate getenv's
  // pointer.
  const char *old = std::getenv(name);
  had_ = old != nullptr;
  if (old) old_ = old;
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
#endif
}

ScopedEnv::~ScopedEnv() {
#ifdef _WIN32
  _putenv_s(name_.c_str(), had_ ? old_.c_str() : "");
#else
  // had_ tells a variable that was set but empty, restored as empty, from one that was absent,
  // removed again.
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
#endif
}

std::string writeSource(const std::string &dir, const char *name, const char *text) {
  std::string p = dir + "/" + name;
  // Binary mode keeps "\n" a single byte on Windows too.
  std::FILE *f = std::fopen(p.c_str(), "wb");
  std::fputs(text, f);
  std::fclose(f);
  return nativePath(p);
}

}  // namespace kvx::test
