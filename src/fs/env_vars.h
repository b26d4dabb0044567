// Every environment variable the library and the tool read, once: its name
// and what it sets. Code reads a variable through envVar(kEnvX), the man
// pages and docs/ name each of them (a test holds them to this list).
#pragma once

namespace kvx {

//        id             name                  what it sets
#define KVX_ENV_VARS(X)                                                                                 \
  X(Dlc,             "DLC",                "the install directory (catalog, map, message files)")      \
  X(KvxMsgs,         "KVXMSGS",            "the application's catalogs, asked before kvxmsgs")         \
  X(KvxConv,         "KVXCONV",            "the conversion map in place of convmap.cp")                \
  X(CodePage,        "KVX_CODEPAGE",       "the code page messages are read in")                       \
  X(Language,        "LANGUAGE",           "the languages of the catalog, most wanted first")          \
  X(LcAll,           "LC_ALL",             "the locale: language and code page")                       \
  X(LcMessages,      "LC_MESSAGES",        "the language of the catalog")                              \
  X(LcCtype,         "LC_CTYPE",           "the code page messages are read in")                       \
  X(Lang,            "LANG",               "the locale when no LC_ variable is set")                   \
  X(EventLog,        "KVX_EVENTLOG",       "the event destination: journal, syslog, file:PATH or none")\
  X(SyslogSocket,    "KVX_SYSLOG_SOCKET",  "the system logger's datagram socket in place of /dev/log") \
  X(JournalSocket,   "KVX_JOURNAL_SOCKET", "the journal's socket in place of its standard path")       \
  X(SyslogFormat,    "KVX_SYSLOG_FORMAT",  "the syslog form: local (default) or rfc5424")              \
  X(RegistryDir,     "KVX_REGISTRY_DIR",   "where event-source registrations are kept")                \
  X(Path,            "PATH",               "the folders searched for the event message DLL")           \
  X(KvxConsole,      "KVX_CONSOLE",        "where console lines go: stdout (default), stderr, split or off") \
  X(KvxColor,        "KVX_COLOR",          "colour for warnings and errors: auto (default), always or never") \
  X(NoColor,         "NO_COLOR",           "set and not empty: no colour under KVX_COLOR=auto")        \
  X(Term,            "TERM",               "dumb: no colour under KVX_COLOR=auto")                     \
  X(KvxLevel,        "KVX_LEVEL",          "the event-log level a process starts with: none, brief, normal or full") \
  X(FileFormat,      "KVX_FILE_FORMAT",    "the event file's lines: local (default, timestamped) or json") \
  X(SyslogBom,       "KVX_SYSLOG_BOM",     "0: no byte-order mark before the RFC 5424 text")         \
  X(SyslogIdentifier, "KVX_SYSLOG_IDENTIFIER", "plain: the syslog identifier without the _KAVEX ending") \
  X(EventLanguage,   "KVX_EVENT_LANGUAGE", "base: events in the catalog's base language while the console is translated") \
  X(Diagnostics,     "KVX_DIAGNOSTICS",    "where the library's own diagnostics go: console (default), stderr or off") \
  X(RemoteQueue,     "KVX_REMOTE_QUEUE",   "bytes queued for a tcp://, tls:// or relp:// collector (default 4 MiB)") \
  X(RemoteDrainMs,   "KVX_REMOTE_DRAIN_MS", "how long close and exit wait for that queue, in ms (default 2000)") \
  X(TlsCaFile,       "KVX_TLS_CA_FILE",    "the CA certificates a tls:// collector is checked against") \
  X(TlsCertFile,     "KVX_TLS_CERT_FILE",  "the client certificate shown to a tls:// collector")       \
  X(TlsKeyFile,      "KVX_TLS_KEY_FILE",   "the client certificate's key") \
  X(Async,           "KVX_ASYNC",          "console lines written by a writer of their own: off (default), thread or process") \
  X(AsyncFull,       "KVX_ASYNC_FULL",     "a full asynchronous queue: block (default, the caller waits) or drop (counted)") \
  X(AsyncQueue,      "KVX_ASYNC_QUEUE",    "the asynchronous queue's size in KiB (default 4096)")

// Each row of KVX_ENV_VARS becomes one enumerator in list order, so a value is also the row's
// index in kEnvVarInfo: kEnvDlc is 0 and indexes "DLC", kEnvKvxMsgs is 1. Assigning an explicit
// value here would break that match. kEnvCount comes after the last row and so equals the number
// of rows; it names no variable.
enum EnvVar : int {
// Pastes the row's id onto kEnv and drops the two strings: X(Dlc, ...) gives "kEnvDlc,". The comma
// after each row lets kEnvCount follow the expansion directly.
#define KVX_ENV_ENUM(id, name, what) kEnv##id,
  KVX_ENV_VARS(KVX_ENV_ENUM)
#undef KVX_ENV_ENUM
  kEnvCount
};

// Both members point at string literals, which live as long as the program, so callers may keep
// the pointers and must not free them.
struct EnvVarInfo {
  // KVX_ names have to be in capitals: checkName upper-cases the environment's entry and compares
  // it with this text exactly.
  const char *name;  // as the environment spells it
  // No lookup reads this text. The words a choice setting accepts are held in kChoices in
  // env_check.cpp, so a choice added there has to be written here as well.
  const char *what;  // one line for docs and --help
};

// The second expansion of the same list, which keeps names and enumerators in step without a count
// to maintain. checkName walks the whole table for an exact match or the nearest name: KVX_COLR is
// one insertion from KVX_COLOR, so that name is suggested.
inline constexpr EnvVarInfo kEnvVarInfo[] = {
#define KVX_ENV_INFO(id, name, what) {name, what},
    KVX_ENV_VARS(KVX_ENV_INFO)
#undef KVX_ENV_INFO
};

// Indexes without a range check, so v must be below kEnvCount; kEnvCount itself would read past
// the table.
inline constexpr const char *envVarName(EnvVar v) { return kEnvVarInfo[v].name; }

}  // namespace kvx
