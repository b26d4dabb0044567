// The registry on Linux: a file-backed store, one readable text file per key
// under KVX_REGISTRY_DIR. Results are Windows status codes. Key names never
// leave the store's folder, and an unwritable store answers "access denied",
// never a half-written key.
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os_posix_evt.h"

namespace kvx {
namespace {

constexpr size_t kPathMax = 4096;
constexpr int kMaxKeys = 8;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kErrInvalidHandle = 6;
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBadPathname = 161;
constexpr size_t kMaxRegFile = 1u << 20;

struct OpenKey {
  bool used;
  uint32_t access;
  char file[kPathMax];   // the key's file
  char name[kPathMax];   // the key path as given, for the file's header
};
OpenKey g_keys[kMaxKeys];

bool joinPath(char *out, size_t size, const char *a, const char *b) {
  int n = std::snprintf(out, size, "%s%s", a, b);
  return n > 0 && static_cast<size_t>(n) < size;
}

// The store's root folder.
bool storeRoot(char *out, size_t size) {
  const char *dir = std::getenv("KVX_REGISTRY_DIR");
  if (dir && *dir) return joinPath(out, size, dir, "");
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && *state) return joinPath(out, size, state, "/kvxlog/registry");
  const char *home = std::getenv("HOME");
  if (home && *home) return joinPath(out, size, home, "/.local/state/kvxlog/registry");
  return false;
}

// A key name component as a file name: bytes that are unsafe in a file name,
// and a leading dot, are written %XX, so no name climbs out of the store.
bool encodeComponent(const char *p, size_t n, char *out, size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("-_+@,=~ ", c) || (c == '.' && i > 0);
    if (o + 4 >= size) return false;
    if (plain) {
      out[o++] = static_cast<char>(c);
    } else {
      out[o++] = '%';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    }
  }
  out[o] = 0;
  return true;
}

bool makeDir(const char *path) {
  if (::mkdir(path, 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The key's file, making the folders on the way; a status code when the
// store cannot hold it.
uint32_t keyFile(const char *path, char *file, size_t size) {
  char root[kPathMax];
  if (!storeRoot(root, sizeof root)) return kErrAccessDenied;
  // Make the root and its parents.
  for (char *p = root + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    bool ok = makeDir(root);
    *p = '/';
    if (!ok) return kErrAccessDenied;
  }
  if (!makeDir(root)) return kErrAccessDenied;
  size_t at = std::strlen(root);
  std::memcpy(file, root, at + 1);
  int parts = 0;
  for (const char *p = path; *p;) {
    const char *end = std::strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > 0) {
      if (parts > 0 && !makeDir(file)) return kErrAccessDenied;
      char part[kPathMax];
      if (!encodeComponent(p, n, part, sizeof part) || at + 1 + std::strlen(part) + 5 >= size)
        return kErrBadPathname;
      at += static_cast<size_t>(std::snprintf(file + at, size - at, "/%s", part));
      ++parts;
    }
    p = end ? end + 1 : p + n;
  }
  if (parts == 0) return kErrBadPathname;
  std::memcpy(file + at, ".reg", 5);
  return 0;
}

// Escapes a string for a quoted value: backslash and quote get a backslash.
void appendQuoted(char *out, size_t size, size_t *at, const char *s, size_t n) {
  auto put = [&](char c) {
    if (*at + 1 < size) out[(*at)++] = c;
  };
  put('"');
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\\' || s[i] == '"') put('\\');
    put(s[i]);
  }
  put('"');
  out[*at] = 0;
}

bool printableString(const unsigned char *d, uint32_t len) {
  if (len == 0 || d[len - 1] != 0) return false;
  for (uint32_t i = 0; i + 1 < len; ++i)
    if (d[i] < 0x20 || d[i] == 0x7F) return false;
  return true;
}

// One value line: "name"=text, expand:"text", dword:0000000x or hex(T):..
bool valueLine(const char *name, uint32_t type, const void *data, uint32_t len, char *out, size_t size) {
  const auto *d = static_cast<const unsigned char *>(data);
  size_t at = 0;
  if (*name) appendQuoted(out, size, &at, name, std::strlen(name));
  else out[at++] = '@';
  char *p = out + at;
  size_t room = size - at;
  int n;
  if ((type == 1 || type == 2) && printableString(d, len)) {
    n = std::snprintf(p, room, "=%s", type == 2 ? "expand:" : "");
    at += static_cast<size_t>(n);
    appendQuoted(out, size, &at, reinterpret_cast<const char *>(d), len - 1);
  } else if (type == 4 && len == 4) {
    uint32_t v;
    std::memcpy(&v, d, 4);
    at += static_cast<size_t>(std::snprintf(p, room, "=dword:%08x", v));
  } else {
    at += static_cast<size_t>(std::snprintf(p, room, "=hex(%x):", type));
    for (uint32_t i = 0; i < len; ++i) {
      if (at + 4 >= size) return false;  // too big for one line
      at += static_cast<size_t>(std::snprintf(out + at, size - at, i ? ",%02x" : "%02x", d[i]));
    }
  }
  if (at + 2 >= size) return false;
  out[at++] = '\n';
  out[at] = 0;
  return true;
}

bool writeAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads a key file whole into a fresh buffer (NUL-terminated), or null.
char *readFile(const char *file, size_t *size) {
  int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  char *buf = nullptr;
  if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < kMaxRegFile) {
    buf = static_cast<char *>(std::malloc(static_cast<size_t>(st.st_size) + 1));
    ssize_t n = buf ? ::read(fd, buf, static_cast<size_t>(st.st_size)) : -1;
    if (n < 0) {
      std::free(buf);
      buf = nullptr;
    } else {
      buf[n] = 0;
      *size = static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return buf;
}

// Replaces the key file by its old lines, less the line of `skip` (a value
// line's start, compared without case), plus `add`; through a temporary file
// and a rename, so a reader sees the old file or the new one.
uint32_t rewriteKey(const char *file, const char *old, size_t oldSize, const char *skip, const char *add) {
  char tmp[kPathMax + 32];
  std::snprintf(tmp, sizeof tmp, "%s.%d.tmp", file, static_cast<int>(::getpid()));
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return kErrAccessDenied;
  bool ok = true;
  size_t skipLen = skip ? std::strlen(skip) : 0;
  for (size_t i = 0; ok && i < oldSize;) {
    const char *nl = static_cast<const char *>(std::memchr(old + i, '\n', oldSize - i));
    size_t n = nl ? static_cast<size_t>(nl - (old + i)) + 1 : oldSize - i;
    if (!(skipLen && n >= skipLen && strncasecmp(old + i, skip, skipLen) == 0))
      ok = writeAll(fd, old + i, n) && (nl || writeAll(fd, "\n", 1));
    i += n;
  }
  ok = ok && writeAll(fd, add, std::strlen(add));
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp, file) != 0) {
    ::unlink(tmp);
    return kErrAccessDenied;
  }
  return 0;
}

OpenKey *keyOf(OsHandle h) {
  if (h < 1 || h > kMaxKeys || !g_keys[h - 1].used) return nullptr;
  return &g_keys[h - 1];
}

}  // namespace

bool posixRegistryRoot(char *out, size_t size) { return storeRoot(out, size); }

uint32_t posixRegCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key) {
  *key = 0;
  int slot = 0;
  while (slot < kMaxKeys && g_keys[slot].used) ++slot;
  if (slot == kMaxKeys) return kErrTooManyOpen;
  OpenKey &k = g_keys[slot];
  uint32_t status = keyFile(path, k.file, sizeof k.file);
  if (status != 0) return status;
  if (::access(k.file, F_OK) == 0) {
    // An existing key: opened as it is, if the store lets us change it.
    char dir[kPathMax];
    std::memcpy(dir, k.file, sizeof dir);
    *std::strrchr(dir, '/') = 0;
    if (::access(k.file, W_OK) != 0 || ::access(dir, W_OK) != 0) return kErrAccessDenied;
  } else {
    char head[2 * kPathMax];
    size_t at = 0;
    at += static_cast<size_t>(std::snprintf(head, sizeof head, "; kvxlog registry key\n[HKEY_LOCAL_MACHINE\\%s]\n;class=", path));
    appendQuoted(head, sizeof head, &at, cls ? cls : "", cls ? std::strlen(cls) : 0);
    if (at + 2 >= sizeof head) return kErrBadPathname;
    head[at++] = '\n';
    head[at] = 0;
    status = rewriteKey(k.file, "", 0, nullptr, head);
    if (status != 0) return status;
  }
  k.used = true;
  k.access = access;
  std::snprintf(k.name, sizeof k.name, "%s", path);
  *key = slot + 1;
  return 0;
}

uint32_t posixRegSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len) {
  OpenKey *k = keyOf(key);
  if (!k) return kErrInvalidHandle;
  if (!(k->access & kKeySetValue)) return kErrAccessDenied;
  char line[8192];
  if (std::strlen(name) > 1000 || !valueLine(name, type, data, len, line, sizeof line))
    return kErrInvalidParameter;
  // The start of this value's line, up to and including its "=".
  char skip[2048];
  size_t at = 0;
  if (*name) appendQuoted(skip, sizeof skip - 2, &at, name, std::strlen(name));
  else skip[at++] = '@';
  skip[at++] = '=';
  skip[at] = 0;
  size_t size = 0;
  char *old = readFile(k->file, &size);
  if (!old) return kErrAccessDenied;
  uint32_t status = rewriteKey(k->file, old, size, skip, line);
  std::free(old);
  return status;
}

uint32_t posixRegCloseKey(OsHandle key) {
  OpenKey *k = keyOf(key);
  if (!k) return kErrInvalidHandle;
  k->used = false;
  return 0;
}

}  // namespace kvx
#endif
