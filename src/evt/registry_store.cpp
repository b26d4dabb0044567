// The registry where the platform has none (Linux): a file-backed store, one readable text file per key
// under KVX_REGISTRY_DIR, else under the package's folder when this process
// may write it, else kept in the process only. Results are Windows status codes. Key names never
// leave the store's folder, and an unwritable store answers "access denied",
// never a half-written key. Below the store's root nothing is reached through
// a symbolic link: folders are walked one by one without following links, a
// key file is replaced by a fresh file of our own and a rename, and a link or
// a second hard link where a key file should be is refused. Every file call
// goes through the table's key-store slots.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "evt/evt_internal.h"
#include "evt/registry_store.h"
#include "fs/env.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

constexpr size_t kPathMax = kEvtStorePathMax;
constexpr int kMaxKeys = kEvtStoreMaxKeys;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kErrInvalidHandle = 6;
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBadPathname = 161;
constexpr size_t kMaxRegFile = 1u << 20;
constexpr size_t kPartMax = kEvtStorePartMax;
using OpenKey = EvtStoreKey;

// One line on standard error: what is wrong with the store and why. The hook
// stays silent about a refused key (events go on unregistered), so this line
// is the only word of it.
void tell(const char *fmt, ...) {
  char line[2 * kPathMax];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  size_t len = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
  line[len++] = '\n';
  osStderrWrite(line, static_cast<uint32_t>(len));
}

// The store as a whole cannot be used: said once per process.
uint32_t storeUnusable(const char *path, const char *why) {
  if (!g_evt.store.complained) {
    g_evt.store.complained = true;
    tell("kvxlog: the registry store cannot be used: %s: %s; event sources are not registered, events go on", path,
         why);
  }
  return kErrAccessDenied;
}

bool joinPath(char *out, size_t size, const char *a, const char *b) {
  int n = std::snprintf(out, size, "%s%s", a, b);
  return n > 0 && static_cast<size_t>(n) < size;
}

// The store's root folder: the one the user names, else the package's own
// when this process may write it. Never the home: a library must not leave
// files there. False: registrations are kept for the process only.
bool storeRoot(char *out, size_t size) {
  const char *dir = envVar(kEnvRegistryDir);
  if (dir && *dir) return joinPath(out, size, dir, "");
  if (osStoreRootWritable(kEvtSystemStore) != 0) return false;
  return joinPath(out, size, kEvtSystemStore, "");
}

uint64_t hashOf(const char *p, size_t n) {  // FNV-1a, 64 bits
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
  return h;
}

// A key name component as a file name: bytes that are unsafe in a file name,
// and a leading dot, are written %XX, so no name climbs out of the store. A
// name too long for the file system is shortened as described at kPartMax.
// Returns whether it was shortened.
bool encodeComponent(const char *p, size_t n, char *out) {
  static const char kHex[] = "0123456789ABCDEF";
  constexpr size_t kHashed = 1 + 16;  // "#" and 16 hex digits
  size_t o = 0, cut = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("-_+@,=~ ", c) || (c == '.' && i > 0);
    if (o + (plain ? 1 : 3) > kPartMax) {
      std::snprintf(out + cut, kHashed + 1, "#%016llx", static_cast<unsigned long long>(hashOf(p, n)));
      return true;
    }
    if (plain) {
      out[o++] = static_cast<char>(c);
    } else {
      out[o++] = '%';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    }
    if (o + kHashed <= kPartMax) cut = o;
  }
  out[o] = 0;
  return false;
}

// A link where the store expects its own folder or file is never followed.
uint32_t refuseLink(const char *where, const char *path) {
  tell("kvxlog: %s is a symbolic link; the registry key %s is refused", where, path);
  return kErrAccessDenied;
}

// The store's root, made with its parents when missing. The root itself may
// be a link: it is the folder the user named.
int openRoot(char *root, size_t size) {
  if (!storeRoot(root, size)) return -1;  // the caller asked first
  int fd = osStoreOpenRoot(root);
  if (fd < 0) storeUnusable(root, std::strerror(errno));
  return fd;
}

// Opens, making it when missing, the folder `name` in dir; never through a link.
int openFolder(int dir, const char *name, const char *path, const char *shown) {
  int fd = osStoreOpenFolder(dir, name);
  if (fd >= 0) return fd;
  int e = errno;
  if (osStoreIsLink(dir, name)) refuseLink(shown, path);
  else storeUnusable(shown, std::strerror(e));
  return -1;
}

// The key's folder (made on the way, opened into k.dir) and its file name;
// a status code when the store cannot hold it. *hashed tells that a part of
// the name was shortened.
uint32_t openKeyFolder(const char *path, OpenKey &k, bool *hashed) {
  *hashed = false;
  int dir = openRoot(k.file, sizeof k.file);
  if (dir < 0) return kErrAccessDenied;
  size_t at = std::strlen(k.file);
  char part[kPartMax + 1];
  bool pending = false;  // part holds a component not yet walked into
  for (const char *p = path; *p;) {
    const char *start = p;
    const char *end = std::strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    p = end ? end + 1 : p + n;
    if (n == 0) continue;
    if (pending) {
      int sub = openFolder(dir, part, path, k.file);
      osClose(dir);
      if (sub < 0) return kErrAccessDenied;
      dir = sub;
    }
    *hashed = encodeComponent(start, n, part) || *hashed;
    if (at + 1 + std::strlen(part) + 5 >= sizeof k.file) {
      osClose(dir);
      return kErrBadPathname;
    }
    at += static_cast<size_t>(std::snprintf(k.file + at, sizeof k.file - at, "/%s", part));
    pending = true;
  }
  if (!pending) {
    osClose(dir);
    return kErrBadPathname;
  }
  std::snprintf(k.leaf, sizeof k.leaf, "%s.reg", part);
  std::memcpy(k.file + at, ".reg", 5);
  k.dir = dir;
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
    int32_t w = osStoreWrite(fd, p, n > 1u << 30 ? 1u << 30 : static_cast<uint32_t>(n));
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The key file whole, into a fresh buffer (NUL-terminated), with its mode;
// null with a status when it cannot be read or is not a plain file of its
// own (a link, a device, a second name of another file).
char *readKey(const OpenKey &k, const char *path, size_t *size, uint32_t *mode, uint32_t *status) {
  *status = kErrAccessDenied;
  int fd = osStoreOpenRead(k.dir, k.leaf);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) *status = kErrFileNotFound;
    else if (e == ELOOP || osStoreIsLink(k.dir, k.leaf)) refuseLink(k.file, path);
    else storeUnusable(k.file, std::strerror(e));
    return nullptr;
  }
  OsStoreStat st{};
  char *buf = nullptr;
  if (osStoreStat(fd, &st) != 0 || !st.plain || st.links != 1) {
    tell("kvxlog: %s is not a plain file of its own; the registry key %s is refused", k.file, path);
  } else if (static_cast<size_t>(st.size) < kMaxRegFile) {
    buf = static_cast<char *>(std::malloc(static_cast<size_t>(st.size) + 1));
    size_t n = 0;
    while (buf && n < static_cast<size_t>(st.size)) {
      int32_t r = osRead(fd, buf + n, static_cast<uint32_t>(static_cast<size_t>(st.size) - n));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        std::free(buf);
        buf = nullptr;
      }
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    if (buf) {
      buf[n] = 0;
      *size = n;
      *mode = st.mode;
    }
  }
  osClose(fd);
  return buf;
}

// A fresh temporary file next to the key, created by us alone: a name that
// is taken (by a link or anything else) is passed over, never opened.
int createTemp(const OpenKey &k, char *tmp, size_t size, uint32_t mode) {
  int64_t seconds = 0;
  int32_t micros = 0;
  osClockNow(&seconds, &micros);
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned salt = static_cast<unsigned>(micros) ^ (++g_evt.store.tempCounter * 0x9E3779B9u);
    std::snprintf(tmp, size, "%s.%d.%08x.tmp", k.leaf, osGetPid(), salt);
    int fd = osStoreCreateNew(k.dir, tmp, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Replaces the key file by its old lines, less the line of `skip` (a value
// line's start, compared without case), plus `add`; through a temporary file
// and a rename, so a reader sees the old file or the new one.
uint32_t rewriteKey(const OpenKey &k, const char *old, size_t oldSize, const char *skip, const char *add,
                    uint32_t mode) {
  char tmp[sizeof k.leaf + 32];
  int fd = createTemp(k, tmp, sizeof tmp, mode);
  if (fd < 0) return storeUnusable(k.file, std::strerror(errno));
  bool ok = true;
  size_t skipLen = skip ? std::strlen(skip) : 0;
  for (size_t i = 0; ok && i < oldSize;) {
    const char *nl = static_cast<const char *>(std::memchr(old + i, '\n', oldSize - i));
    size_t n = nl ? static_cast<size_t>(nl - (old + i)) + 1 : oldSize - i;
    if (!(skipLen && n >= skipLen && txtCompareNoCaseN(old + i, skip, static_cast<int>(skipLen)) == 0))
      ok = writeAll(fd, old + i, n) && (nl || writeAll(fd, "\n", 1));
    i += n;
  }
  ok = ok && writeAll(fd, add, std::strlen(add));
  int e = errno;
  ok = (osClose(fd) == 0) && ok;
  if (!ok || osStoreRename(k.dir, tmp, k.leaf) != 0) {
    if (ok) e = errno;
    osStoreRemove(k.dir, tmp);
    return storeUnusable(k.file, std::strerror(e));
  }
  return 0;
}

// The header line that names the key, as the file begins.
bool headerNames(const char *text, const char *path) {
  const char *line = std::strchr(text, '\n');
  if (!line) return false;
  char want[kPathMax];
  int n = std::snprintf(want, sizeof want, "\n[HKEY_LOCAL_MACHINE\\%s]\n", path);
  return n > 0 && static_cast<size_t>(n) < sizeof want && std::strncmp(line, want, static_cast<size_t>(n)) == 0;
}

OpenKey *keyOf(OsHandle h) {
  if (h < 1 || h > kMaxKeys || !g_evt.store.keys[h - 1].used) return nullptr;
  return &g_evt.store.keys[h - 1];
}

// An existing key: opened as it is, if the store lets us change it. A
// shortened name must hold this very key, not another whose name hashed alike.
uint32_t openExisting(const OpenKey &k, const char *path, bool hashed) {
  size_t size = 0;
  uint32_t mode = 0;
  uint32_t status = 0;
  char *text = readKey(k, path, &size, &mode, &status);
  if (!text) return status;
  bool other = hashed && !headerNames(text, path);
  std::free(text);
  if (other) {
    tell("kvxlog: %s holds another registry key than %s; the key is refused", k.file, path);
    return kErrAccessDenied;
  }
  if (osStoreWritable(k.dir, ".") != 0 || osStoreWritable(k.dir, k.leaf) != 0)
    return storeUnusable(k.file, std::strerror(errno));
  return 0;
}

}  // namespace

bool evtStoreRoot(char *out, size_t size) { return storeRoot(out, size); }
void evtStoreResetForTests() { g_evt.store.complained = false; }

uint32_t evtStoreCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key) {
  *key = 0;
  int slot = 0;
  while (slot < kMaxKeys && g_evt.store.keys[slot].used) ++slot;
  if (slot == kMaxKeys) return kErrTooManyOpen;
  OpenKey &k = g_evt.store.keys[slot];
  char root[kPathMax];
  if (!storeRoot(root, sizeof root)) {  // no store: the key lives as long as its handle, silently
    k = EvtStoreKey{};
    k.used = k.inProcess = true;
    k.access = access;
    std::snprintf(k.name, sizeof k.name, "%s", path);
    *key = slot + 1;
    return 0;
  }
  bool hashed = false;
  uint32_t status = openKeyFolder(path, k, &hashed);
  if (status != 0) return status;
  status = openExisting(k, path, hashed);
  if (status == kErrFileNotFound) {
    char head[2 * kPathMax];
    size_t at = 0;
    at += static_cast<size_t>(
        std::snprintf(head, sizeof head, "; kvxlog registry key\n[HKEY_LOCAL_MACHINE\\%s]\n;class=", path));
    appendQuoted(head, sizeof head, &at, cls ? cls : "", cls ? std::strlen(cls) : 0);
    if (at + 2 >= sizeof head) {
      status = kErrBadPathname;
    } else {
      head[at++] = '\n';
      head[at] = 0;
      status = rewriteKey(k, "", 0, nullptr, head, 0644);
    }
  }
  if (status != 0) {
    osClose(k.dir);
    return status;
  }
  k.used = true;
  k.access = access;
  std::snprintf(k.name, sizeof k.name, "%s", path);
  *key = slot + 1;
  return 0;
}

uint32_t evtStoreSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len) {
  OpenKey *k = keyOf(key);
  if (!k) return kErrInvalidHandle;
  if (!(k->access & kKeySetValue)) return kErrAccessDenied;
  char line[8192];
  if (std::strlen(name) > 1000 || !valueLine(name, type, data, len, line, sizeof line)) return kErrInvalidParameter;
  // The start of this value's line, up to and including its "=".
  char skip[2048];
  size_t at = 0;
  if (*name) appendQuoted(skip, sizeof skip - 2, &at, name, std::strlen(name));
  else skip[at++] = '@';
  skip[at++] = '=';
  skip[at] = 0;
  if (k->inProcess) return 0;
  size_t size = 0;
  uint32_t mode = 0;
  uint32_t status = 0;
  char *old = readKey(*k, k->name, &size, &mode, &status);
  if (!old) return kErrAccessDenied;
  status = rewriteKey(*k, old, size, skip, line, mode);
  std::free(old);
  return status;
}

uint32_t evtStoreCloseKey(OsHandle key) {
  OpenKey *k = keyOf(key);
  if (!k) return kErrInvalidHandle;
  if (!k->inProcess) osClose(k->dir);
  *k = EvtStoreKey{};
  return 0;
}

}  // namespace kvx
