// The catalog messages the library outputs by number, defined once. Their
// texts stand in messages/kvxmsgs.txt (a test checks that each one is there).
#pragma once

#define KVX_MESSAGES(X)                                                    \
  X(24, CatalogConversion)      /* "KVXMSGS" */                            \
  X(96, CatalogVersion)         /* name, version found, 62 */              \
  X(290, ShortRead)             /* errno, "readit", count, fd, 0 */        \
  X(562, Hangup)                /* none */                                 \
  X(912, NoCodePage)            /* name, map file */                       \
  X(913, CodePageUnreadable)    /* name, map file */                       \
  X(1450, PoolExhausted)        /* none */                                 \
  X(5175, EvtKeyCreate)         /* status, source */                       \
  X(5177, EvtMessageFile)       /* status, DLL path */                     \
  X(5178, EvtValues)            /* status, source */                       \
  X(5179, EvtOpen)              /* error, source */                        \
  X(5180, EvtReport)            /* error, source */                        \
  X(5194, EvtDllMissing)        /* DLL name */                             \
  X(6050, CcNotAvailable)       /* from, to */                             \
  X(6058, CcNoMemory)           /* none */                                 \
  X(6062, CcRangeUnreadable)    /* map file */                             \
  X(6063, CcNoConversion)       /* from, to, map file */                   \
  X(6064, CcMapCorrupt)         /* map file, what is wrong */              \
  X(6102, CcRecordUnreadable)   /* from, to, map file */                   \
  X(13934, PoolOversize)        /* none */                                 \
  X(18385, CcDuplicateKey)      /* byte, from, to */                       \
  X(18387, CcLongSequence)      /* byte, from, to */

namespace kvx {
enum MsgId : int {
#define KVX_MSG_ENUM(n, name) kMsg##name = n,
  KVX_MESSAGES(KVX_MSG_ENUM)
#undef KVX_MSG_ENUM
};
}  // namespace kvx
