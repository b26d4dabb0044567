// The platform table: every contact with the operating system goes through
// one record of function pointers, filled by win32.cpp or posix.cpp and
// replaced by a fake in tests. Logic above it is written once. The record only
// grows at its end; callers use the one-line wrappers below, never the table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kvx {

using SysHandle = intptr_t;          // a file, registry key or event source handle
constexpr SysHandle kSysBadHandle = -1;

// Windows error codes the logic speaks (the POSIX filling maps onto them).
enum : uint32_t {
  kErrFileNotFound = 2, kErrPathNotFound = 3, kErrTooManyOpen = 4,
  kErrAccessDenied = 5, kErrFileExists = 80, kErrLogFull = 1502,
};

// Types of the standard output handle, as GetFileType answers.
enum : int { kStdoutUnknown = 0, kStdoutDisk = 1, kStdoutChar = 2, kStdoutPipe = 3 };

struct SysStat {
  int32_t mtime;       // modification time, 32-bit seconds
  int64_t size;        // bytes
  bool isDir;          // a directory
};

struct SysApi {
  // memory
  void *(*alloc)(size_t n);
  void (*free)(void *p);

  // process
  int (*getPid)();
  int (*argCount)();                       // the process's argument count
  const char *(*argValue)(int i);          // argument i, or null
  int (*osMajorVersion)();                 // GetVersionExA's major version
  uint32_t (*lastError)();                 // GetLastError

  // standard output
  int (*stdoutType)();                     // kStdout* (0 when there is no usable handle)
  int32_t (*stdoutWrite)(const void *buf, uint32_t n);  // bytes written, or -1

  // files by name; names are single-byte strings in the process code page
  // createFile: access 0 read, 1 read+write; disposition as CreateFileW
  // (1 create new, 2 create always, 3 open existing, 5 truncate existing).
  // Returns a handle, or kSysBadHandle with *err a Windows error code.
  SysHandle (*createFile)(const char *name, int access, int disposition, uint32_t *err);
  int (*handleToFd)(SysHandle h, int flags);          // _open_osfhandle
  int (*openNetwork)(const char *name, int flags);    // _wsopen(name, flags, deny none); -1 on failure
  int (*close)(int fd);
  int64_t (*seek)(int fd, int64_t offset);            // from the start; new position or -1
  int32_t (*read)(int fd, void *buf, uint32_t n);     // bytes read or -1
  uint32_t (*fileAttributes)(const char *name);       // GetFileAttributesW; 0xFFFFFFFF when none
  int (*stat)(const char *name, SysStat *out);        // 0, or -1
  int (*access)(const char *name);                    // existence test: 0, or -1

  // time
  int32_t (*now)();                                   // current time, 32-bit seconds
  const char *(*ctime32)(int32_t t);                  // "Www Mmm dd hh:mm:ss yyyy\n"

  // environment
  char *(*envBlock)();                  // a private copy: "NAME=value\0...\0\0"; kept until the next call
  void (*oemToAnsi)(char *s);           // OemToCharA in place (nothing on POSIX)
  void (*upperBuff)(char *s, uint32_t n);  // CharUpperBuffA
  const char *(*getEnv)(const char *name); // the runtime's getenv
  uint32_t (*currentDirectory)(char *buf, uint32_t size);  // GetCurrentDirectoryA: length, 0 on failure
  void (*searchEnv)(const char *name, const char *var, char *out, uint32_t size);  // _searchenv_s

  // registry (under HKEY_LOCAL_MACHINE); results are Windows status codes, 0 success
  uint32_t (*regCreateKey)(const char *path, const char *cls, uint32_t access, SysHandle *key);
  uint32_t (*regSetValue)(SysHandle key, const char *name, uint32_t type, const void *data, uint32_t len);
  uint32_t (*regCloseKey)(SysHandle key);

  // event log; failures leave their code for lastError
  SysHandle (*eventRegister)(const char *source);     // RegisterEventSourceA; 0 on failure
  int (*eventReport)(SysHandle src, uint16_t type, uint16_t category, uint32_t id,
                     uint16_t count, const char **strings);  // ReportEventA: nonzero on success
  int (*eventDeregister)(SysHandle src);

  // stream output (the memory checker's log)
  FILE *(*fopen)(const char *name, const char *mode);
  int (*fputs)(const char *s, FILE *f);
  int (*fclose)(FILE *f);

  // files by wide name
  uint32_t (*fileAttributesWide)(const wchar_t *name);  // GetFileAttributesW; 0xFFFFFFFF when none

  // stream flush (the memory checker's log, line by line)
  int (*fflush)(FILE *f);
};

const SysApi &sysPlatform();        // the real table of this platform
const SysApi &sys();                // the table in force
void sysInstall(const SysApi *api); // tests: a replacement, or null for the platform's

}  // namespace kvx

// One-line wrappers: the only way the logic calls the platform.
namespace kvx {
inline void *osAlloc(size_t n) { return sys().alloc(n); }
inline void osFree(void *p) { sys().free(p); }
inline int osGetPid() { return sys().getPid(); }
inline int osArgCount() { return sys().argCount(); }
inline const char *osArgValue(int i) { return sys().argValue(i); }
inline int osMajorVersion() { return sys().osMajorVersion(); }
inline uint32_t osLastError() { return sys().lastError(); }
inline int osStdoutType() { return sys().stdoutType(); }
inline int32_t osStdoutWrite(const void *b, uint32_t n) { return sys().stdoutWrite(b, n); }
inline SysHandle osCreateFile(const char *name, int access, int disp, uint32_t *err) {
  return sys().createFile(name, access, disp, err);
}
inline int osHandleToFd(SysHandle h, int flags) { return sys().handleToFd(h, flags); }
inline int osOpenNetwork(const char *name, int flags) { return sys().openNetwork(name, flags); }
inline int osClose(int fd) { return sys().close(fd); }
inline int64_t osSeek(int fd, int64_t off) { return sys().seek(fd, off); }
inline int32_t osRead(int fd, void *b, uint32_t n) { return sys().read(fd, b, n); }
inline uint32_t osFileAttributes(const char *name) { return sys().fileAttributes(name); }
inline int osStat(const char *name, SysStat *st) { return sys().stat(name, st); }
inline int osAccess(const char *name) { return sys().access(name); }
inline int32_t osNow() { return sys().now(); }
inline const char *osCtime32(int32_t t) { return sys().ctime32(t); }
inline char *osEnvBlock() { return sys().envBlock(); }
inline void osOemToAnsi(char *s) { sys().oemToAnsi(s); }
inline void osUpperBuff(char *s, uint32_t n) { sys().upperBuff(s, n); }
inline const char *osGetEnv(const char *name) { return sys().getEnv(name); }
inline uint32_t osCurrentDirectory(char *b, uint32_t n) { return sys().currentDirectory(b, n); }
inline void osSearchEnv(const char *name, const char *var, char *out, uint32_t n) {
  sys().searchEnv(name, var, out, n);
}
inline uint32_t osRegCreateKey(const char *path, const char *cls, uint32_t acc, SysHandle *k) {
  return sys().regCreateKey(path, cls, acc, k);
}
inline uint32_t osRegSetValue(SysHandle k, const char *name, uint32_t type, const void *d, uint32_t n) {
  return sys().regSetValue(k, name, type, d, n);
}
inline uint32_t osRegCloseKey(SysHandle k) { return sys().regCloseKey(k); }
inline SysHandle osEventRegister(const char *src) { return sys().eventRegister(src); }
inline int osEventReport(SysHandle s, uint16_t type, uint16_t cat, uint32_t id, uint16_t n,
                         const char **strs) {
  return sys().eventReport(s, type, cat, id, n, strs);
}
inline int osEventDeregister(SysHandle s) { return sys().eventDeregister(s); }
inline FILE *osFopen(const char *name, const char *mode) { return sys().fopen(name, mode); }
inline int osFputs(const char *s, FILE *f) { return sys().fputs(s, f); }
inline int osFclose(FILE *f) { return sys().fclose(f); }
inline uint32_t osFileAttributesWide(const wchar_t *name) { return sys().fileAttributesWide(name); }
inline int osFflush(FILE *f) { return sys().fflush(f); }
}  // namespace kvx
