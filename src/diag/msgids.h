// The catalog messages the library outputs by number, defined once, each with
// the arguments the library passes, in order: s a text, i a 32-bit number, J a
// 64-bit number, p a pointer-sized number. Their texts stand in
// messages/kvxmsgs.txt; the compiler and the catalog reader hold every text
// of these numbers to these arguments (and a test checks each one is there).
#pragma once

#define KVX_MESSAGES(X)                                                            \
  X(24, CatalogConversion, "s")       /* "KVXMSGS" */                              \
  X(96, CatalogVersion, "sii")        /* name, version found, 62 */                \
  X(290, ShortRead, "isiii")          /* errno, "readit", count, fd, 0 */          \
  X(562, Hangup, "")                  /* none */                                   \
  X(912, NoCodePage, "ss")            /* name, map file */                         \
  X(913, CodePageUnreadable, "ss")    /* name, map file */                         \
  X(1450, PoolExhausted, "")          /* none */                                   \
  X(5175, EvtKeyCreate, "is")         /* status, source */                         \
  X(5177, EvtMessageFile, "is")       /* status, DLL path */                       \
  X(5178, EvtValues, "is")            /* status, source */                         \
  X(5179, EvtOpen, "is")              /* error, source */                          \
  X(5180, EvtReport, "is")            /* error, source */                          \
  X(5194, EvtDllMissing, "s")         /* DLL name */                               \
  X(6050, CcNotAvailable, "ss")       /* from, to */                               \
  X(6058, CcNoMemory, "")             /* none */                                   \
  X(6062, CcRangeUnreadable, "s")     /* map file */                               \
  X(6063, CcNoConversion, "sss")      /* from, to, map file */                     \
  X(6064, CcMapCorrupt, "ss")         /* map file, what is wrong */                \
  X(6102, CcRecordUnreadable, "sss")  /* from, to, map file */                     \
  X(13934, PoolOversize, "")          /* none */                                   \
  X(18385, CcDuplicateKey, "iss")     /* byte, from, to */                         \
  X(18387, CcLongSequence, "iss")     /* byte, from, to */

namespace kvx {
// The numbers an application gives its own messages: the library never uses
// them, and its catalog keeps even its continuation records out of them.
constexpr int kMsgAppFirst = 20000;
constexpr int kMsgAppLast = 29999;
#define KVX_MSG_BELOW_APP(n, name, args) static_assert(n < kMsgAppFirst, "a library number in the applications' range");
KVX_MESSAGES(KVX_MSG_BELOW_APP)
#undef KVX_MSG_BELOW_APP

// Catalog messages whose text changes with every use: they are read from the
// file each time and never cached or kept in the message history.
enum : int { kMsgVolatileA = 140, kMsgVolatileB = 337 };
inline constexpr bool msgIsVolatile(int n) { return n == kMsgVolatileA || n == kMsgVolatileB; }

enum MsgId : int {
#define KVX_MSG_ENUM(n, name, args) kMsg##name = n,
  KVX_MESSAGES(KVX_MSG_ENUM)
#undef KVX_MSG_ENUM
};

// The arguments the library passes with message n (letters as above), or
// null when n is not one of the library's own messages.
inline const char *msgLibraryArgs(int n) {
  switch (n) {
#define KVX_MSG_ARGS(num, name, args) \
  case num: return args;
    KVX_MESSAGES(KVX_MSG_ARGS)
#undef KVX_MSG_ARGS
    default: return nullptr;
  }
}
}  // namespace kvx
