// The platform table on Windows: the real Win32 and runtime calls.
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <cerrno>
#include <cstring>

#include "os/os.h"
#include "os/os_win32_stream.h"
#include "os/os_win32_io.h"
#include "os/os_win32_state.h"

namespace kvx {

// Fills one constant table of function pointers with Win32 and C runtime calls, and hands out
// either that table or one installed in its place. osApi() reads the installed pointer at each
// call; the pointer shares one record with the last environment copy and the cached module folder.
// Several file wrappers widen an ANSI name first and then use the wide call. Failures come back in
// the form of each slot: an error number, errno with -1, or an empty, zero or null result.
OsWinState g_osWin;

namespace {

// At two bytes a character, this puts 64,000 bytes on the stack of each wrapper that widens a
// name, so a thread calling them needs room for it.
constexpr int kWideMax = 32000;  // wide characters a converted name may take

// ANSI to wide with MultiByteToWideChar, NUL included; false when it does not fit.
bool widen(const char *name, wchar_t *out) {
  // The count includes the NUL, so an empty name gives 1 and passes here, to fail in the file
  // call; 0 means the conversion failed.
  return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, out, kWideMax) > 0;
}

void *wAlloc(size_t n) { return malloc(n); }
void wFree(void *p) { free(p); }
int wGetPid() { return _getpid(); }
int wArgCount() { return __argc; }
const char *wArgValue(int i) { return i >= 0 && i < __argc ? __argv[i] : nullptr; }

int wMajorVersion() {
  OSVERSIONINFOA v;
  std::memset(&v, 0, sizeof v);
  // The size must be set before the call, which refuses a record of a size it does not know.
  v.dwOSVersionInfoSize = sizeof v;  // 148 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // From Windows 8.1 on the answer depends on the program's manifest: without an entry for the
  // newer system, Windows 10 answers 6.2 and this returns 6.
  if (!GetVersionExA(&v)) return 0;
#pragma GCC diagnostic pop
  return static_cast<int>(v.dwMajorVersion);
}
uint32_t wLastError() { return GetLastError(); }

int wStdoutType() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  // A program without a console can have a null handle, which is not the same value as
  // INVALID_HANDLE_VALUE, so both are tested.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return kStdoutUnknown;
  return static_cast<int>(GetFileType(h));
}

int32_t wStdoutWrite(const void *buf, uint32_t n) {
  DWORD written = 0;
  // A short write is not a failure: the caller gets the smaller count and has to send the rest
  // itself.
  if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, n, &written, nullptr)) return -1;
  return static_cast<int32_t>(written);
}

int32_t wStderrWrite(const void *buf, uint32_t n) {
  DWORD written = 0;
  if (!WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf, n, &written, nullptr)) return -1;
  return static_cast<int32_t>(written);
}

// A console takes escapes once its virtual-terminal mode is on; a console
// that has no such mode shows none. Anything else is no terminal.
int wTerminal(int stream) {
  HANDLE h = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return kOsTermNone;
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if (mode & kVirtualTerminal) return kOsTermColour;
  // The mode belongs to the console, not to this process, so it stays on for others that share the
  // console. The bits already set are kept by adding to the mode just read.
  return SetConsoleMode(h, mode | kVirtualTerminal) ? kOsTermColour : kOsTermNoColour;
}

// An access of 1 opens for reading and writing, other values for reading only, and 2 also insists
// on a disk file. The disposition goes to CreateFileW as it is, and err is written only on
// failure.
OsHandle wCreateFile(const char *name, int access, int disposition, uint32_t *err) {
  wchar_t wide[kWideMax];
  if (!widen(name, wide)) {
    *err = ERROR_FILENAME_EXCED_RANGE;
    return kOsBadHandle;
  }
  DWORD acc = access == 1 ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  // Others may read and write the file meanwhile, but not rename or delete it, because
  // FILE_SHARE_DELETE is not given.
  HANDLE h = CreateFileW(wide, acc, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         static_cast<DWORD>(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = GetLastError();
    return kOsBadHandle;
  }
  if (access == 2 && GetFileType(h) != FILE_TYPE_DISK) {  // a pipe or a device
    CloseHandle(h);
    *err = ERROR_BAD_FILE_TYPE;
    return kOsBadHandle;
  }
  return reinterpret_cast<OsHandle>(h);
}

// On success the file number owns the handle, and closing the number closes both; on -1 the handle
// is still the caller's to close.
int wHandleToFd(OsHandle h, int flags) { return _open_osfhandle(h, flags & (_O_TEXT | _O_APPEND)); }

int wOpenNetwork(const char *name, int flags) {
  wchar_t wide[kWideMax];
  if (!widen(name, wide)) {
    errno = EACCES;
    return -1;
  }
  // No permission argument is passed, so the flags must not hold _O_CREAT, which needs one.
  return _wsopen(wide, flags, _SH_DENYNO);
}

int wClose(int fd) { return _close(fd); }
int64_t wSeek(int fd, int64_t off) { return _lseeki64(fd, off, SEEK_SET); }
int32_t wRead(int fd, void *buf, uint32_t n) { return _read(fd, buf, n); }

// One ReadFile at the offset, on the handle behind the file number; the end
// of the file reads as 0 bytes. The catalog and the map are binary files, so
// no text-mode translation is skipped.
int32_t wReadAt(int fd, void *buf, uint32_t n, int64_t off) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (off < 0 || h == INVALID_HANDLE_VALUE) {
    errno = off < 0 ? EINVAL : EBADF;
    return -1;
  }
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  // The offset is split into two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  // On a synchronous handle the read also moves the file position, so a wRead that follows must
  // seek first.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(off));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(off) >> 32);
  DWORD got = 0;
  if (ReadFile(h, buf, n, &got, &at)) return static_cast<int32_t>(got);
  DWORD e = GetLastError();
  // With an offset given, a read at or past the end fails with this error instead of succeeding
  // with 0 bytes.
  if (e == ERROR_HANDLE_EOF) return 0;
  errno = e == ERROR_INVALID_HANDLE || e == ERROR_ACCESS_DENIED ? EBADF : EIO;
  return -1;
}

uint32_t wFileAttributes(const char *name) {
  wchar_t wide[kWideMax];
  // A null or unconvertible name gives the same value as a failed query, so callers have one
  // failure to test for.
  if (!name || !widen(name, wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide);
}

uint32_t wFileAttributesWide(const wchar_t *name) { return name ? GetFileAttributesW(name) : INVALID_FILE_ATTRIBUTES; }

int wStat(const char *name, OsStat *out) {
  wchar_t wide[kWideMax];
  struct _stat32 st;
  if (!name || !widen(name, wide) || _wstat32(wide, &st) != 0) return -1;
  out->mtime = st.st_mtime;
  out->size = st.st_size;
  out->isDir = (st.st_mode & _S_IFDIR) != 0;
  return 0;
}

int wAccess(const char *name) {
  wchar_t wide[kWideMax];
  if (!name || !widen(name, wide)) return -1;
  // Mode 0 asks only whether the name exists, not whether it may be read or written.
  return _waccess(wide, 0) == 0 ? 0 : -1;
}

int32_t wNow() { return _time32(nullptr); }
const char *wCtime32(int32_t t) {
  __time32_t tt = t;
  // The text is in the runtime's own buffer, which the next such call on the thread overwrites, so
  // it must be used or copied at once.
  return _ctime32(&tt);
}

// The library asks once per process; the previous copy goes when asked again.
char *wEnvBlock() {
  char *env = GetEnvironmentStringsA();
  if (!env) return nullptr;
  // The block is a run of NUL-ended strings closed by one more NUL. For "A=1", "B=2" the loop
  // stops at 7, the first of the two closing NULs, and adding 2 gives the full 9 bytes.
  size_t total = 0;
  while (env[total] || env[total + 1]) ++total;
  total += 2;
  char *copy = static_cast<char *>(malloc(total));
  if (copy) std::memcpy(copy, env, total);
  FreeEnvironmentStringsA(env);
  // A pointer handed out earlier is dead from here on, even when the new copy could not be
  // allocated. Nothing locks this, so two threads must not ask at the same time.
  free(g_osWin.envCopy);
  g_osWin.envCopy = copy;
  return copy;
}

void wOemToAnsi(char *s) { OemToCharA(s, s); }
void wUpperBuff(char *s, uint32_t n) { CharUpperBuffA(s, n); }
const char *wGetEnv(const char *name) { return getenv(name); }
uint32_t wCurrentDirectory(char *buf, uint32_t size) { return GetCurrentDirectoryA(size, buf); }

void wSearchEnv(const char *name, const char *var, char *out, uint32_t size) {
  out[0] = 0;
  // An empty result means not found; a partial path is never left behind on an error.
  if (_searchenv_s(name, var, out, size) != 0) out[0] = 0;
}

uint32_t wRegCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key) {
  HKEY k = nullptr;
  DWORD disp = 0;
  // An existing key is opened rather than replaced, and disp, which would tell the two apart, is
  // dropped. The result is the error code itself, 0 for success.
  LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, const_cast<char *>(cls), REG_OPTION_NON_VOLATILE,
                           access, nullptr, &k, &disp);
  *key = reinterpret_cast<OsHandle>(k);
  return static_cast<uint32_t>(r);
}
uint32_t wRegSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len) {
  return static_cast<uint32_t>(RegSetValueExA(reinterpret_cast<HKEY>(key), name, 0, type,
                                              static_cast<const BYTE *>(data), len));
}
uint32_t wRegCloseKey(OsHandle key) { return static_cast<uint32_t>(RegCloseKey(reinterpret_cast<HKEY>(key))); }

OsHandle wEventRegister(const char *source) {
  return reinterpret_cast<OsHandle>(RegisterEventSourceA(nullptr, source));
}
int wEventReport(OsHandle src, uint16_t type, uint16_t category, uint32_t id, uint16_t count,
                 const char **strings) {
  return ReportEventA(reinterpret_cast<HANDLE>(src), type, category, id, nullptr, count, 0, strings, nullptr);
}
int wEventDeregister(OsHandle src) { return DeregisterEventSource(reinterpret_cast<HANDLE>(src)); }

FILE *wFopen(const char *name, const char *mode) { return fopen(name, mode); }
int wFputs(const char *s, FILE *f) { return fputs(s, f); }
int wFclose(FILE *f) { return fclose(f); }
int wFflush(FILE *f) { return fflush(f); }
uint32_t wAnsiCodePage() { return GetACP(); }

// The UI language as "de_AT" (or "de" when the language names no country).
uint32_t wUiLanguage(char *buf, uint32_t size) {
  if (size) buf[0] = 0;
  LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  char lang[16] = {}, country[16] = {};
  // The count includes the NUL, so 1 is an empty name and 0 a failure; "de" gives 3.
  if (GetLocaleInfoA(lcid, LOCALE_SISO639LANGNAME, lang, sizeof lang) <= 1) return 0;
  // The result needs no test: on failure the zeroed country stays empty and the language is used
  // alone.
  GetLocaleInfoA(lcid, LOCALE_SISO3166CTRYNAME, country, sizeof country);
  int n = country[0] ? snprintf(buf, size, "%s_%s", lang, country) : snprintf(buf, size, "%s", lang);
  // snprintf returns the length it wanted: "de_AT" is 5 and needs a size of 6. A cut name is
  // cleared rather than returned.
  if (n < 0 || static_cast<uint32_t>(n) >= size) {
    if (size) buf[0] = 0;
    return 0;
  }
  return static_cast<uint32_t>(n);
}

// The folder of the module this code is in: the DLL beside which the kit puts
// the catalogs, or the program the library is linked into. Asked once.
const char *wModuleFolder() {
  char *folder = g_osWin.moduleFolder;
  // An empty folder means not asked yet. The "." fallback below is not empty, so a failed lookup
  // is remembered too.
  if (folder[0]) return folder;
  HMODULE self = nullptr;
  // The address of this function picks the module, and the reference count is left alone, so there
  // is nothing to release. If the call fails, self stays null and the program's own path is used.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&wModuleFolder), &self);
  DWORD n = GetModuleFileNameA(self, folder, sizeof g_osWin.moduleFolder);
  // A result equal to the buffer size means the path was cut, which is treated like a failure.
  if (n == 0 || n >= sizeof g_osWin.moduleFolder) n = 0;
  while (n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/') --n;
  // "C:\kit\x.dll" is cut to "C:\kit", while "C:\x.dll" stops at "C:\", since "C:" alone would
  // mean the current folder of that drive.
  if (n > 1 && folder[n - 2] != ':') --n;  // "C:\" keeps its separator
  folder[n] = 0;
  if (!folder[0]) folder[0] = '.', folder[1] = 0;
  return folder;
}

// The log is created new, or an existing plain file with no other link is
// opened as it is: a reparse point (a symbolic link or junction) is never followed.
FILE *wOpenLog(const char *name, int append) {
  wchar_t wide[kWideMax];
  if (!widen(name, wide)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                    nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    // The tests run on the open handle, so the file checked is the file written, whatever happens
    // to the name. SetEndOfFile comes last in the chain, so the old content is dropped only after
    // the other tests have passed.
    if (h != INVALID_HANDLE_VALUE &&
        (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1 ||
         (!append && !SetEndOfFile(h)))) {
      CloseHandle(h);
      errno = EPERM;
      return nullptr;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_TEXT | (append ? _O_APPEND : 0));
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  // Ownership moves from handle to file number to stream, so a failure at each step closes just
  // the newest owner.
  FILE *f = _fdopen(fd, append ? "a" : "w");
  if (!f) _close(fd);
  return f;
}

// The command-line tool's streams.
void wHoldClosedStdStreams() {}
void wBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}
// An empty value removes the variable, as _putenv_s defines it.
int wSetEnv(const char *name, const char *value) { return _putenv_s(name, value) == 0 ? 0 : -1; }
bool wExistsAsOther(const char *name) {
  struct _stat64 st;
  return _stat64(name, &st) == 0 && !(st.st_mode & _S_IFREG);
}
int wOpenWrite(const char *name, int how) {
  // In place neither creates nor truncates, so old bytes past the new end stay; the other way
  // fails if the name exists.
  if (how == kOsWriteInPlace) return _open(name, _O_WRONLY | _O_BINARY);
  return _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int32_t wWrite(int fd, const void *buf, uint32_t n) { return _write(fd, buf, n); }
// The runtime's rename refuses an existing target.
int wReplaceFile(const char *from, const char *to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = EACCES;
  return -1;
}

// constinit makes the compiler refuse a table that needs run-time set-up, so it is usable before
// any constructor runs. The entries must keep the order in which OsApi declares them; a null marks
// a call this table does not offer.
constinit const OsApi kWin32 = {
    .alloc = wAlloc,
    .free = wFree,
    .getPid = wGetPid,
    .argCount = wArgCount,
    .argValue = wArgValue,
    .osMajorVersion = wMajorVersion,
    .lastError = wLastError,
    .atFork = nullptr,  // no fork()
    .sharedCreate = nullptr,  // the thread writer only
    .sharedAttach = nullptr,
    .sharedRelease = nullptr,
    .moduleDir = nullptr,
    .spawn = nullptr,
    .waitProcess = nullptr,
    .watchProcess = nullptr,
    .processEnded = nullptr,
    .catchFatal = nullptr,
    .stdoutType = wStdoutType,
    .stdoutWrite = wStdoutWrite,
    .createFile = wCreateFile,
    .handleToFd = wHandleToFd,
    .openNetwork = wOpenNetwork,
    .close = wClose,
    .seek = wSeek,
    .read = wRead,
    .fileAttributes = wFileAttributes,
    .stat = wStat,
    .access = wAccess,
    .now = wNow,
    .ctime32 = wCtime32,
    .envBlock = wEnvBlock,
    .oemToAnsi = wOemToAnsi,
    .upperBuff = wUpperBuff,
    .getEnv = wGetEnv,
    .currentDirectory = wCurrentDirectory,
    .searchEnv = wSearchEnv,
    .regCreateKey = wRegCreateKey,
    .regSetValue = wRegSetValue,
    .regCloseKey = wRegCloseKey,
    .eventRegister = wEventRegister,
    .eventReport = wEventReport,
    .eventDeregister = wEventDeregister,
    .fopen = wFopen,
    .fputs = wFputs,
    .fclose = wFclose,
    .fileAttributesWide = wFileAttributesWide,
    .fflush = wFflush,
    .pathSeparator = '\\',
    .pathListSeparator = ';',
    .eventLayout = kOsLayoutWindows,
    .statMissingFinal = false,
    .openLog = wOpenLog,
    .defaultInstallDir = wModuleFolder,
    .ansiCodePage = wAnsiCodePage,
    .uiLanguage = wUiLanguage,
    .readAt = wReadAt,
    .stdoutWriteFirst = false,
    .stderrWrite = wStderrWrite,
    .terminal = wTerminal,

    .localDatagramConnect = nullptr,  // no local syslog socket: RFC 5424 goes over UDP
    .udpConnect = winUdpConnect,
    .socketSend = winSocketSend,
    .socketSendAsMemoryFile = nullptr,
    .waitWritable = winSocketWaitWritable,
    .socketClose = winSocketClose,
    .appendOpen = winAppendOpen,
    .appendWrite = winAppendWrite,
    .appendClose = winAppendClose,
    .fileId = winFileId,
    .pathId = winPathId,
    .hostName = winHostName,
    .clockNow = winClockNow,
    .utcOffset = winUtcOffset,
    .fifoAtomic = 0,
    .tcpConnect = winTcpConnect,
    .streamSend = winStreamSend,
    .streamReceive = winStreamReceive,
    .waitReadable = winWaitReadable,
    .threadStart = winThreadStart,
    .threadJoin = winThreadJoin,

    // the registry is the system's own: no key store
    .storeOpenRoot = nullptr,
    .storeOpenFolder = nullptr,
    .storeOpenRead = nullptr,
    .storeCreateNew = nullptr,
    .storeStat = nullptr,
    .storeIsLink = nullptr,
    .storeRename = nullptr,
    .storeRemove = nullptr,
    .storeWritable = nullptr,
    .storeRootWritable = nullptr,
    .storeWrite = nullptr,

    .holdClosedStdStreams = wHoldClosedStdStreams,
    .binaryStdio = wBinaryStdio,
    .setEnv = wSetEnv,
    .existsAsOther = wExistsAsOther,
    .openWrite = wOpenWrite,
    .write = wWrite,
    .replaceFile = wReplaceFile,
};

}  // namespace

const OsApi &osPlatform() { return kWin32; }
const OsApi &osApi() { return g_osWin.installed ? *g_osWin.installed : kWin32; }
// Only the pointer is kept, so the table must outlive its use; null brings back the platform's
// own.
void osInstall(const OsApi *api) { g_osWin.installed = api; }

}  // namespace kvx
#endif
