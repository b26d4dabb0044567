// Watched standard output, safe file replacement and terminal-safe texts for
// the tool (see output.h). The library's own output goes through the console
// stream; the watch is a stream over standard output that notes a lost write.
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cc/cc.h"
#include "fs/console.h"
#include "os/os.h"

namespace kvx::cli {
namespace {

// The tool's process state: why the library's output was lost, or null.
struct OutputState {
  const char *lost;
};
OutputState g_output = {nullptr};

int watchedStdoutType() {
  int type = osStdoutType();
  if (type == kStdoutUnknown && !g_output.lost) g_output.lost = "there is no standard output";
  return type;
}

int32_t watchedStdoutWrite(const void *buf, uint32_t n) {
  errno = 0;
  int32_t w = osStdoutWrite(buf, n);
  if ((w < 0 || static_cast<uint32_t>(w) < n) && !g_output.lost)
    g_output.lost = errno ? std::strerror(errno) : "short write";
  return w;
}

int stdoutTerminal() { return osTerminal(1); }

constexpr ConsoleStream kWatched = {watchedStdoutType, watchedStdoutWrite, stdoutTerminal};

}  // namespace

void outputWatchStart() {
  osHoldClosedStdStreams();
  fsSetConsole(&kWatched);
}

int outputFinish(int rc) {
  errno = 0;
  bool own = std::fflush(stdout) != 0 || std::ferror(stdout);
  const char *why = g_output.lost ? g_output.lost : own ? (errno ? std::strerror(errno) : "write error") : nullptr;
  if (!why) return rc;
  std::fprintf(stderr, "kvxlog: standard output could not be written: %s\n", why);
  return rc == 0 ? 1 : rc;
}

namespace {

bool writeAll(int fd, const void *data, size_t n) {
  constexpr size_t kPiece = size_t{1} << 30;  // bytes handed to one write
  const char *p = static_cast<const char *>(data);
  for (size_t done = 0; done < n;) {
    int32_t w = osWrite(fd, p + done, static_cast<uint32_t>(n - done > kPiece ? kPiece : n - done));
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// A new file written with holes: a block of zeros is skipped over (the file
// system reads it back as zeros without storing it); the last block is
// always written, so the file has its full length.
bool writeWithHoles(int fd, const void *data, size_t n) {
  constexpr size_t kBlock = 4096;
  const char *p = static_cast<const char *>(data);
  size_t done = 0;
  while (done < n) {
    size_t run = done;
    while (n - run > kBlock) {
      size_t k = 0;
      while (k < kBlock && p[run + k] == 0) ++k;
      if (k < kBlock) break;
      run += kBlock;
    }
    if (run > done && osSeek(fd, static_cast<int64_t>(run)) != static_cast<int64_t>(run)) return false;
    size_t end = run + kBlock < n ? run + kBlock : n;
    if (!writeAll(fd, p + run, end - run)) return false;
    done = end;
  }
  return true;
}

// Writes all of data and closes fd; false with *err the first failure's errno.
bool writeAndClose(int fd, const void *data, size_t n, int *err, bool holes = false) {
  bool ok = holes ? writeWithHoles(fd, data, n) : writeAll(fd, data, n);
  *err = ok ? 0 : errno;
  bool closed = osClose(fd) == 0;
  if (!closed && ok) *err = errno;
  return ok && closed;
}

// A device or a FIFO is written as it is (-o /dev/stdout, -o /dev/null); a
// directory refuses the open.
bool writeInPlace(const char *path, const void *data, size_t n, std::string *error) {
  int fd = osOpenWrite(path, kOsWriteInPlace);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  int e = 0;
  bool ok = writeAndClose(fd, data, n, &e);
  if (!ok) *error = std::strerror(e ? e : EIO);
  return ok;
}

}  // namespace

bool writeFileSafely(const char *path, const void *data, size_t n, std::string *error, bool holes) {
  if (osExistsAsOther(path)) return writeInPlace(path, data, n, error);
  std::string tmp;
  int fd = -1;
  unsigned salt = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(clock());
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d.%08x.tmp", osGetPid(), salt + attempt * 0x9E3779B9u);
    tmp = std::string(path) + suffix;
    fd = osOpenWrite(tmp.c_str(), kOsWriteNew);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  int e = 0;
  bool ok = writeAndClose(fd, data, n, &e, holes);
  if (ok && osReplaceFile(tmp.c_str(), path) != 0) ok = false, e = errno;
  if (!ok) {
    std::remove(tmp.c_str());
    *error = std::strerror(e ? e : EIO);
  }
  return ok;
}

// Length of the UTF-8 sequence at s (at most n bytes), or 0 when it is not
// one, or one that stands for a C1 control.
size_t utf8Length(const unsigned char *s, size_t n) {
  int len = ccUtf8Length(s, n);
  if (len <= 0 || (len == 2 && s[0] == 0xC2 && s[1] < 0xA0)) return 0;  // U+0080..U+009F
  return static_cast<size_t>(len);
}

std::string escapeForTerminal(const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  for (size_t i = 0, n = text.size(); i < n;) {
    unsigned char c = s[i];
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = c >= 0x80 ? utf8Length(s + i, n - i) : 0;
    if (len) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    const char *named = c == '\n'   ? "\\n"
                        : c == '\r' ? "\\r"
                        : c == '\a' ? "\\a"
                        : c == '\b' ? "\\b"
                        : c == '\f' ? "\\f"
                        : c == '\v' ? "\\v"
                                    : nullptr;
    if (named) {
      out += named;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++i;
  }
  return out;
}

}  // namespace kvx::cli
