// The platform seam: every contact with the operating system goes through
// one record of function pointers and platform facts, filled by os_win32.cpp
// or os_posix.cpp and replaced by a fake in tests. Logic above it is written
// once, with no platform test of its own: where the platforms differ, it asks
// a fact of the table or whether a slot is filled. Both fillings name their
// fields (designated initializers), so a new field joins the block of its
// concern; callers use the one-line os* wrappers below, never the table.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Per-thread words the hot paths read on every message: the initial-exec
// model reads them at a fixed offset instead of through __tls_get_addr (the
// library is linked at start-up, and the words take a few bytes).
#if defined(__ELF__)
#define KVX_THREAD_WORD thread_local __attribute__((tls_model("initial-exec")))
#else
#define KVX_THREAD_WORD thread_local
#endif

namespace kvx {

using OsHandle = intptr_t;  // a file, registry key or event source handle
constexpr OsHandle kOsBadHandle = -1;

// Windows error codes the logic speaks (the POSIX filling maps onto them).
enum : uint32_t {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpen = 4,
  kErrAccessDenied = 5,
  kErrFileExists = 80,
  kErrBadFileType = 222,  // a FIFO, device or socket where only a regular file will do
  kErrLogFull = 1502,
};

// Types of the standard output handle, as GetFileType answers.
enum : int { kStdoutUnknown = 0, kStdoutDisk = 1, kStdoutChar = 2, kStdoutPipe = 3 };

struct OsStat {
  int32_t mtime;  // modification time, 32-bit seconds
  int64_t size;   // bytes
  bool isDir;     // a directory
};

// Which file an open descriptor or a path is (a device and a file number on
// Linux, a volume and a file index on Windows): a file renamed or removed
// under an open descriptor is told by comparing the two.
struct OsFileId {
  uint64_t dev, ino;
  bool operator==(const OsFileId &) const = default;
};

// What the key store asks of a file in its folder.
struct OsStoreStat {
  bool plain;      // a regular file
  bool link;       // a symbolic link (only where the call does not follow one)
  uint32_t links;  // its hard links
  uint32_t mode;   // permission bits
  int64_t size;    // bytes
};

struct OsApi {
  // memory
  void *(*alloc)(size_t n);
  void (*free)(void *p);

  // process
  int (*getPid)();
  int (*argCount)();               // the process's argument count
  const char *(*argValue)(int i);  // argument i, or null
  int (*osMajorVersion)();         // GetVersionExA's major version
  uint32_t (*lastError)();         // GetLastError
  // atFork runs its three around fork() (prepare before, then parent or
  // child); null where there is no fork().
  void (*atFork)(void (*prepare)(), void (*parent)(), void (*child)());
  // The asynchronous writer process, null where it is not offered (Windows):
  // a zeroed memory file of n bytes mapped shared (its descriptor in *fd),
  // the writer's mapping of it, their release; the folder of the file the
  // library was loaded from; a program started with fds as its descriptors
  // 3, 4, ... and arg as its one argument (a pid, or -1); the wait for its
  // end; a descriptor that tells when a process has ended, and the test.
  void *(*sharedCreate)(size_t n, int *fd);
  void *(*sharedAttach)(int fd, size_t *n);
  void (*sharedRelease)(void *p, size_t n, int fd);
  bool (*moduleDir)(char *out, size_t size);
  int (*spawn)(const char *path, const char *arg, const int *fds, int n);
  int (*waitProcess)(int pid);
  int (*watchProcess)(int pid);
  bool (*processEnded)(int watch);
  // On a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) drain runs
  // first, once, with only async-signal-safe calls; then the signal goes on
  // to the handler in place before, or the default action. Null on Windows.
  void (*catchFatal)(void (*drain)());

  // standard output
  int (*stdoutType)();                                  // kStdout* (0 when there is no usable handle)
  int32_t (*stdoutWrite)(const void *buf, uint32_t n);  // bytes written, or -1

  // files by name; names are single-byte strings in the process code page
  // createFile: access 0 read, 1 read+write, 2 read a regular file only
  // (opened without waiting for a FIFO's writer, else kErrBadFileType);
  // disposition as CreateFileW
  // (1 create new, 2 create always, 3 open existing, 5 truncate existing).
  // Returns a handle, or kOsBadHandle with *err a Windows error code.
  OsHandle (*createFile)(const char *name, int access, int disposition, uint32_t *err);
  int (*handleToFd)(OsHandle h, int flags);         // _open_osfhandle
  int (*openNetwork)(const char *name, int flags);  // _wsopen(name, flags, deny none); -1 on failure
  int (*close)(int fd);
  int64_t (*seek)(int fd, int64_t offset);         // from the start; new position or -1
  int32_t (*read)(int fd, void *buf, uint32_t n);  // bytes read or -1
  uint32_t (*fileAttributes)(const char *name);    // GetFileAttributesW; 0xFFFFFFFF when none
  int (*stat)(const char *name, OsStat *out);      // 0, or -1
  int (*access)(const char *name);                 // existence test: 0, or -1

  // time
  int32_t (*now)();                   // current time, 32-bit seconds
  const char *(*ctime32)(int32_t t);  // "Www Mmm dd hh:mm:ss yyyy\n"

  // environment
  char *(*envBlock)();                      // a private copy: "NAME=value\0...\0\0"; kept until the next call
  void (*oemToAnsi)(char *s);               // OemToCharA in place (nothing on POSIX)
  void (*upperBuff)(char *s, uint32_t n);   // CharUpperBuffA
  const char *(*getEnv)(const char *name);  // the runtime's getenv
  uint32_t (*currentDirectory)(char *buf, uint32_t size);  // GetCurrentDirectoryA: length, 0 on failure
  void (*searchEnv)(const char *name, const char *var, char *out, uint32_t size);  // _searchenv_s

  // registry (under HKEY_LOCAL_MACHINE); results are Windows status codes, 0 success
  uint32_t (*regCreateKey)(const char *path, const char *cls, uint32_t access, OsHandle *key);
  uint32_t (*regSetValue)(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len);
  uint32_t (*regCloseKey)(OsHandle key);

  // event log; failures leave their code for lastError. Null where the
  // platform has none (Linux: events go to the sinks of src/evt)
  OsHandle (*eventRegister)(const char *source);  // RegisterEventSourceA; 0 on failure
  int (*eventReport)(OsHandle src, uint16_t type, uint16_t category, uint32_t id, uint16_t count,
                     const char **strings);  // ReportEventA: nonzero on success
  int (*eventDeregister)(OsHandle src);

  // stream output (the memory checker's log)
  FILE *(*fopen)(const char *name, const char *mode);
  int (*fputs)(const char *s, FILE *f);
  int (*fclose)(FILE *f);

  // files by wide name
  uint32_t (*fileAttributesWide)(const wchar_t *name);  // GetFileAttributesW; 0xFFFFFFFF when none

  // stream flush (the memory checker's log, line by line)
  int (*fflush)(FILE *f);

  // platform facts
  char pathSeparator;      // between a directory and a name: '\\' or '/'
  char pathListSeparator;  // between the directories of PATH: ';' or ':'
  int eventLayout;         // how the event-log set-up names its message files (kOsLayout*)
  bool statMissingFinal;   // a stat that fails with ENOENT settles that the name does not exist (on
                           // Windows it also fails so for names that exist, a trailing separator)

  // the memory checker's log, opened for writing (truncated) or appending:
  // created new, or an existing plain file with no other link; never through
  // a symbolic link (null with errno then)
  FILE *(*openLog)(const char *name, int append);
  // where the install directory is when DLC is unset: on Linux the folder the
  // build installs the catalog and the map to, on Windows the folder of the
  // module the library is in (its DLL, or the program it is linked into)
  const char *(*defaultInstallDir)();
  // the user's code page and language where the system keeps them (Windows);
  // POSIX answers 0 and leaves both to the locale environment variables
  uint32_t (*ansiCodePage)();                        // GetACP, or 0
  uint32_t (*uiLanguage)(char *buf, uint32_t size);  // GetUserDefaultUILanguage as "de_AT": length, or 0
  // positioned read: count bytes at offset from the start, the file position
  // left alone where the platform allows; bytes read (short at the end), or -1
  int32_t (*readAt)(int fd, void *buf, uint32_t n, int64_t offset);
  // Standard output is written before its type is asked: every handle a write
  // succeeds on is of a type the writer writes to, so the type only decides
  // what a failed write means.
  bool stdoutWriteFirst;
  // Standard error, for console lines sent there (KVX_CONSOLE): bytes
  // written, or -1; errors and short writes are the caller's to ignore.
  int32_t (*stderrWrite)(const void *buf, uint32_t n);
  // Whether standard output (1) or error (2) is a terminal and takes colour
  // escapes (kOsTerm*). On Windows a console is asked for its virtual-terminal
  // mode, switched on where it exists.
  int (*terminal)(int stream);

  // The event sinks' links: sockets and the event file. Descriptors are the
  // platform's; a failure answers a <cerrno> value on every platform (the
  // Windows filling maps its socket errors onto them). A slot left null is a
  // destination the platform has not: the sinks that need it are not offered.
  int (*localDatagramConnect)(const char *path);       // a connected local datagram socket, or -1 with errno
  int (*udpConnect)(const char *hostPort);             // "HOST:PORT" as a connected UDP socket, or -1 with errno
  int (*socketSend)(int fd, const void *p, size_t n);  // one attempt, no waiting, no SIGPIPE: 0 or an errno
  // The bytes as a sealed memory file whose descriptor is passed alone on
  // the socket (the journal's form of an entry too large for a datagram).
  int (*socketSendAsMemoryFile)(int fd, const void *p, size_t n);
  bool (*waitWritable)(int fd, int ms);  // room to send on a socket or FIFO within ms milliseconds
  void (*socketClose)(int fd);
  // Opens a path for appending, created when missing, never blocking and
  // never the controlling terminal: a descriptor, or -1 with errno. *fifo
  // tells a FIFO (writes then never raise SIGPIPE and stay within fifoAtomic).
  // A link at the path is refused, never followed (ELOOP), and so is a file
  // that has another name (EMLINK).
  int (*appendOpen)(const char *path, bool *fifo);
  // One write of n bytes: 0, or an errno (a file that took part answers ENOSPC).
  int (*appendWrite)(int fd, const void *p, size_t n, bool fifo);
  void (*appendClose)(int fd);
  bool (*fileId)(int fd, OsFileId *id);            // false when it cannot be asked
  bool (*pathId)(const char *path, OsFileId *id);  // false for a path that is gone
  void (*hostName)(char *out, size_t size);        // "" when the system has none
  // The event clock: now in UTC, and local time's offset from UTC at a time.
  void (*clockNow)(int64_t *seconds, int32_t *micros);
  int32_t (*utcOffset)(int64_t seconds);
  uint32_t fifoAtomic;  // the most a FIFO takes in one piece (PIPE_BUF); 0 where there are none
  // The remote sinks' streams and their sender threads. A TCP connection to
  // "HOST:PORT" (a name, an IPv4 address or "[IPv6]:PORT") made within ms
  // milliseconds: a non-blocking socket, or -1 with errno.
  int (*tcpConnect)(const char *hostPort, int ms);
  int32_t (*streamSend)(int fd, const void *p, uint32_t n);  // bytes taken, or -1 with errno; no waiting, no SIGPIPE
  int32_t (*streamReceive)(int fd, void *p, uint32_t n);     // bytes read, 0 at the end, or -1 with errno; no waiting
  bool (*waitReadable)(int fd, int ms);  // something to receive (or the end) within ms milliseconds
  intptr_t (*threadStart)(void (*run)(void *), void *arg);  // a joinable thread running run(arg); 0 on failure
  void (*threadJoin)(intptr_t thread);

  // The key store's files (registry_store.cpp), where the platform keeps no
  // registry of its own (null on Windows). Folders are descriptors; below
  // the store's root nothing is reached through a symbolic link. Each
  // answers -1 (or false) with errno on failure.
  int (*storeOpenRoot)(const char *path);                           // the root folder, made with its parents
  int (*storeOpenFolder)(int dir, const char *name);                // made when missing, never through a link
  int (*storeOpenRead)(int dir, const char *name);                  // never through a link, never blocking
  int (*storeCreateNew)(int dir, const char *name, uint32_t mode);  // a name that exists is refused (EEXIST)
  int (*storeStat)(int fd, OsStoreStat *out);                       // 0, or -1
  bool (*storeIsLink)(int dir, const char *name);
  int (*storeRename)(int dir, const char *from, const char *to);  // 0, or -1
  void (*storeRemove)(int dir, const char *name);
  int (*storeWritable)(int dir, const char *name);           // this process may write it: 0, or -1
  int (*storeRootWritable)(const char *path);                // the same for a path: 0, or -1
  int32_t (*storeWrite)(int fd, const void *p, uint32_t n);  // bytes written, or -1

  // the command-line tool's streams
  // Standard streams left closed by whoever started the tool are held by a
  // stand-in that fails every read and write, so no file the tool opens takes
  // their numbers (nothing on Windows, whose runtime gives them no numbers).
  void (*holdClosedStdStreams)();
  // Standard input and output in binary mode: bytes pass untranslated
  // (nothing on POSIX, where they always do).
  void (*binaryStdio)();
  // Sets an environment variable for this process and what it reads later;
  // 0, or -1 with errno.
  int (*setEnv)(const char *name, const char *value);
  // Whether name (a link followed) is there and is not a regular file: a
  // device, a FIFO, a directory.
  bool (*existsAsOther)(const char *name);
  // Opens name for writing (kOsWrite*): a descriptor, or -1 with errno.
  int (*openWrite)(const char *name, int how);
  // Writes up to n bytes to fd: bytes written, or -1 with errno.
  int32_t (*write)(int fd, const void *buf, uint32_t n);
  // Renames from over to, replacing a file there: 0, or -1 with errno.
  int (*replaceFile)(const char *from, const char *to);
};

// How the tool's openWrite opens a name: what is there, written as it is (a
// device, a FIFO); or a file created new, never an existing name or a link.
enum : int { kOsWriteInPlace = 0, kOsWriteNew = 1 };

enum : int { kOsTermNone = 0, kOsTermColour = 1, kOsTermNoColour = 2 };

// How the event-log set-up names the message files it registers: Windows
// looks for "KVXMSGS.DLL" and "CATEGORY.DLL" and stores "%systemroot%" forms;
// POSIX looks for the compiled catalog, the install directory standing where
// the system directory is.
enum : int { kOsLayoutWindows = 0, kOsLayoutPosix = 1 };

const OsApi &osPlatform();         // the real table of this platform
const OsApi &osApi();              // the table in force
void osInstall(const OsApi *api);  // tests: a replacement, or null for the platform's

// The process-wide lock that makes every export atomic with respect to every
// other. Re-entrant for the thread that holds it (a hook may call back into an
// export); a child process after fork() starts with it free. Not part of the
// table: a fake platform never replaces it.
void osLockProcess();
void osUnlockProcess();
// Whether this thread holds the process lock (a signal handler's export on a
// thread interrupted inside another export still does after its own unlock).
bool osProcessLockHeld();
// The same for an export that writes its message: on Linux SIGPIPE is also
// held back for the thread from before the lock is taken until after it is
// given back, so the signal-mask calls stay out of the critical section.
void osLockProcessForOutput();
void osUnlockProcessForOutput();
// Cancellation held off for one export: a thread cancelled inside it (on
// Linux, deferred or asynchronous pthread_cancel) runs the export to its end
// and is cancelled as it returns, never while it holds the process lock, the
// console queue or a half-written line. osHoldCancel answers what
// osRestoreCancel puts back; the restore may act on a pending asynchronous
// cancellation at once, so it is never called from a destructor that may not
// throw. Nothing to hold on Windows.
int osHoldCancel();
void osRestoreCancel(int previous);
// How many fork()s lie between this process and the one the library loaded
// in (always 0 on Windows): state kept beside the lock compares it.
unsigned osForkCount();
// Sleeping on a word: osSleepWhileWord returns once *word differs from seen
// (or spuriously: callers look again); osWakeWord wakes every thread asleep
// on word. Neither is a lock, so neither survives a fork() half-taken.
void osSleepWhileWord(const std::atomic<uint32_t> *word, uint32_t seen);
void osWakeWord(const std::atomic<uint32_t> *word);
// The same for a word in memory shared with another process; the sleep ends
// after ms milliseconds at the latest (the writer process's, Linux only).
void osSleepWhileSharedWord(const std::atomic<uint32_t> *word, uint32_t seen, int ms);
void osWakeSharedWord(const std::atomic<uint32_t> *word);

}  // namespace kvx

// One-line wrappers: the only way the logic calls the platform.
namespace kvx {
inline void *osAlloc(size_t n) { return osApi().alloc(n); }
inline void osFree(void *p) { osApi().free(p); }
inline int osGetPid() { return osApi().getPid(); }
inline int osArgCount() { return osApi().argCount(); }
inline const char *osArgValue(int i) { return osApi().argValue(i); }
inline int osMajorVersion() { return osApi().osMajorVersion(); }
inline uint32_t osLastError() { return osApi().lastError(); }
inline int osStdoutType() { return osApi().stdoutType(); }
inline int32_t osStdoutWrite(const void *b, uint32_t n) { return osApi().stdoutWrite(b, n); }
inline OsHandle osCreateFile(const char *name, int access, int disp, uint32_t *err) {
  return osApi().createFile(name, access, disp, err);
}
inline int osHandleToFd(OsHandle h, int flags) { return osApi().handleToFd(h, flags); }
inline int osOpenNetwork(const char *name, int flags) { return osApi().openNetwork(name, flags); }
inline int osClose(int fd) { return osApi().close(fd); }
inline int64_t osSeek(int fd, int64_t off) { return osApi().seek(fd, off); }
inline int32_t osRead(int fd, void *b, uint32_t n) { return osApi().read(fd, b, n); }
inline uint32_t osFileAttributes(const char *name) { return osApi().fileAttributes(name); }
inline int osStat(const char *name, OsStat *st) { return osApi().stat(name, st); }
inline int osAccess(const char *name) { return osApi().access(name); }
inline int32_t osNow() { return osApi().now(); }
inline const char *osCtime32(int32_t t) { return osApi().ctime32(t); }
inline char *osEnvBlock() { return osApi().envBlock(); }
inline void osOemToAnsi(char *s) { osApi().oemToAnsi(s); }
inline void osUpperBuff(char *s, uint32_t n) { osApi().upperBuff(s, n); }
inline const char *osGetEnv(const char *name) { return osApi().getEnv(name); }
inline uint32_t osCurrentDirectory(char *b, uint32_t n) { return osApi().currentDirectory(b, n); }
inline void osSearchEnv(const char *name, const char *var, char *out, uint32_t n) {
  osApi().searchEnv(name, var, out, n);
}
inline uint32_t osRegCreateKey(const char *path, const char *cls, uint32_t acc, OsHandle *k) {
  return osApi().regCreateKey(path, cls, acc, k);
}
inline uint32_t osRegSetValue(OsHandle k, const char *name, uint32_t type, const void *d, uint32_t n) {
  return osApi().regSetValue(k, name, type, d, n);
}
inline uint32_t osRegCloseKey(OsHandle k) { return osApi().regCloseKey(k); }
inline OsHandle osEventRegister(const char *src) { return osApi().eventRegister(src); }
inline int osEventReport(OsHandle s, uint16_t type, uint16_t cat, uint32_t id, uint16_t n, const char **strs) {
  return osApi().eventReport(s, type, cat, id, n, strs);
}
inline int osEventDeregister(OsHandle s) { return osApi().eventDeregister(s); }
inline FILE *osFopen(const char *name, const char *mode) { return osApi().fopen(name, mode); }
inline int osFputs(const char *s, FILE *f) { return osApi().fputs(s, f); }
inline int osFclose(FILE *f) { return osApi().fclose(f); }
inline uint32_t osFileAttributesWide(const wchar_t *name) { return osApi().fileAttributesWide(name); }
inline int osFflush(FILE *f) { return osApi().fflush(f); }
inline FILE *osOpenLog(const char *name, int append) { return osApi().openLog(name, append); }
inline char osPathSeparator() { return osApi().pathSeparator; }
inline char osPathListSeparator() { return osApi().pathListSeparator; }
inline int osEventLayout() { return osApi().eventLayout; }
inline bool osStatMissingFinal() { return osApi().statMissingFinal; }
inline const char *osDefaultInstallDir() { return osApi().defaultInstallDir(); }
inline uint32_t osAnsiCodePage() { return osApi().ansiCodePage(); }
inline uint32_t osUiLanguage(char *b, uint32_t n) { return osApi().uiLanguage(b, n); }
inline int32_t osReadAt(int fd, void *b, uint32_t n, int64_t off) { return osApi().readAt(fd, b, n, off); }
inline bool osStdoutWriteFirst() { return osApi().stdoutWriteFirst; }
inline int32_t osStderrWrite(const void *b, uint32_t n) { return osApi().stderrWrite(b, n); }
inline int osTerminal(int stream) { return osApi().terminal(stream); }

// the event sinks' links
inline int osLocalDatagramConnect(const char *path) { return osApi().localDatagramConnect(path); }
inline int osUdpConnect(const char *hostPort) { return osApi().udpConnect(hostPort); }
inline int osSocketSend(int fd, const void *p, size_t n) { return osApi().socketSend(fd, p, n); }
inline int osSocketSendAsMemoryFile(int fd, const void *p, size_t n) {
  return osApi().socketSendAsMemoryFile(fd, p, n);
}
inline bool osWaitWritable(int fd, int ms) { return osApi().waitWritable(fd, ms); }
inline void osSocketClose(int fd) { osApi().socketClose(fd); }
inline int osAppendOpen(const char *path, bool *fifo) { return osApi().appendOpen(path, fifo); }
inline int osAppendWrite(int fd, const void *p, size_t n, bool fifo) { return osApi().appendWrite(fd, p, n, fifo); }
inline void osAppendClose(int fd) { osApi().appendClose(fd); }
inline bool osFileId(int fd, OsFileId *id) { return osApi().fileId(fd, id); }
inline bool osPathId(const char *path, OsFileId *id) { return osApi().pathId(path, id); }
inline void osHostName(char *out, size_t size) { osApi().hostName(out, size); }
inline void osClockNow(int64_t *s, int32_t *us) { osApi().clockNow(s, us); }
inline int32_t osUtcOffset(int64_t s) { return osApi().utcOffset(s); }
inline uint32_t osFifoAtomic() { return osApi().fifoAtomic; }
inline int osTcpConnect(const char *hostPort, int ms) { return osApi().tcpConnect(hostPort, ms); }
inline int32_t osStreamSend(int fd, const void *p, uint32_t n) { return osApi().streamSend(fd, p, n); }
inline int32_t osStreamReceive(int fd, void *p, uint32_t n) { return osApi().streamReceive(fd, p, n); }
inline bool osWaitReadable(int fd, int ms) { return osApi().waitReadable(fd, ms); }
inline intptr_t osThreadStart(void (*run)(void *), void *arg) { return osApi().threadStart(run, arg); }
inline void osThreadJoin(intptr_t thread) { osApi().threadJoin(thread); }

// the key store's files
inline int osStoreOpenRoot(const char *path) { return osApi().storeOpenRoot(path); }
inline int osStoreOpenFolder(int dir, const char *name) { return osApi().storeOpenFolder(dir, name); }
inline int osStoreOpenRead(int dir, const char *name) { return osApi().storeOpenRead(dir, name); }
inline int osStoreCreateNew(int dir, const char *name, uint32_t mode) {
  return osApi().storeCreateNew(dir, name, mode);
}
inline int osStoreStat(int fd, OsStoreStat *out) { return osApi().storeStat(fd, out); }
inline bool osStoreIsLink(int dir, const char *name) { return osApi().storeIsLink(dir, name); }
inline int osStoreRename(int dir, const char *from, const char *to) { return osApi().storeRename(dir, from, to); }
inline void osStoreRemove(int dir, const char *name) { osApi().storeRemove(dir, name); }
inline int osStoreWritable(int dir, const char *name) { return osApi().storeWritable(dir, name); }
inline int osStoreRootWritable(const char *path) { return osApi().storeRootWritable(path); }
inline int32_t osStoreWrite(int fd, const void *p, uint32_t n) { return osApi().storeWrite(fd, p, n); }

inline void osHoldClosedStdStreams() { osApi().holdClosedStdStreams(); }
inline void osBinaryStdio() { osApi().binaryStdio(); }
inline int osSetEnv(const char *name, const char *value) { return osApi().setEnv(name, value); }
inline bool osExistsAsOther(const char *name) { return osApi().existsAsOther(name); }
inline int osOpenWrite(const char *name, int how) { return osApi().openWrite(name, how); }
inline int32_t osWrite(int fd, const void *b, uint32_t n) { return osApi().write(fd, b, n); }
inline int osReplaceFile(const char *from, const char *to) { return osApi().replaceFile(from, to); }
}  // namespace kvx
