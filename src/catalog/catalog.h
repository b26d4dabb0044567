// The catalog reader: opens the message file on first use, assembles a
// numbered text from its 81-byte records and caches it; the formatter above
// makes it a message. Every request yields a text: failures give a
// replacement text. The reader never writes the file and never reads bytes a
// read did not fill. Its process state is one record, g_catalog.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "cc/cc_names.h"
#include "fs/file.h"
#include "fs/search.h"
#include "mem/pool.h"

namespace kvx {

constexpr int kCatRecord = 81;        // bytes per record; record n at n * 81
constexpr int kCatRecordText = 75;    // text bytes of a continued record
constexpr int kCatHeader = 55;        // header bytes in record 0
constexpr int kCatVersion = 62;
constexpr int kCatAssembly = 400;     // assembly buffer
constexpr int kCatMaxText = 380;      // 4 continued records and a final one
constexpr int kCatChains = 200;       // cache chains
constexpr int kCatConvBuffer = 244;   // conversion buffer (243 offered)

// Header layout.
constexpr int kCatHdrVersionText = 4;   // 5 bytes, decimal text
constexpr int kCatHdrCodePage = 9;      // 20 bytes, NUL-padded
constexpr int kCatHdrHighest = 47;      // 8 bytes, decimal text

struct Conversion;   // a code-page conversion (cc/cc.h)
struct CacheEntry;   // one cached text (cache.cpp)

// A file the texts come from: the catalog in the user's language, or the
// plain catalog behind it, with what its header says.
// A catalog file held in memory (memory.cpp): 64 KB blocks, each read the
// first time a record in it is wanted; records come from them with no
// system call.
constexpr uint32_t kCatBlock = 64 * 1024;
constexpr uint32_t kCatMemoryMax = 4u * 1024 * 1024;   // records past this are read from the file
struct CatBlock {
  char *bytes;     // null until read
  uint32_t size;   // bytes the read gave (short at the end of the file)
};
struct CatMemory {
  int fd;   // -1: nothing held
  CatBlock blocks[kCatMemoryMax / kCatBlock];
};
void catMemoryRead(int fd, CatMemory *m);   // holds fd's blocks from now on, none read yet
void catMemoryFree(CatMemory *m);
// n bytes at offset as a positioned read of the file gives them (short at
// the end), or -2 when they must be read from the file itself.
int32_t catMemoryRecord(CatMemory *m, int64_t offset, char *buf, uint32_t n);

struct CatSource {
  int fd;
  int32_t highest;          // 0 or less: no bound
  Conversion *conversion;   // its texts into the target code page; null: none
  CatMemory *memory;        // the file's blocks in memory, or null: read by record
};

// A catalog asked after the first one: its text in the user's language (or
// its plain file), the plain file behind a translation (fd -1 when none), and
// the name it was found under (from namePool; null when none could be kept).
struct CatComponent {
  CatSource text;
  CatSource plain;
  const char *name;
};
// An application names its catalogs in KVXMSGS (a list in the platform's
// PATH separator) or with evtsetkvxmsg; each is asked in order for a number,
// and the library's own catalog after them, so its messages always read.
constexpr int kCatNamedMax = 8;                // names of the list that are opened
constexpr int kCatBehindMax = kCatNamedMax;    // the named ones after the first, and the library's own

// What the layer above does when the catalog opens and closes (the
// recent-message rings, the open-file table, a host's message-function sink),
// installed at start-up; null entries do nothing.
struct CatHooks {
  void (*opening)();        // before an open of the closed catalog, whether or not it opens
  void (*opened)(int fd);   // the catalog is open on fd
  void (*closed)();         // after msgClose's work
};
void catInstallHooks(CatHooks hooks);

// The catalog's process state.
struct CatalogState {
  int32_t fd;                  // the catalog; -1 while closed
  int32_t depth;               // nesting of catalog fetches
  int32_t version;             // from the header
  char codePage[20];           // the header's code page field
  int32_t highestNumber;       // 0 or less: no bound
  Conversion *conversion;      // the catalog's texts into the target; null: none
  char *targetCodePage;        // the target: a caller's, or readerTarget
  char *name;                  // the name it was opened under (from namePool); null when none
  Pool namePool;               // holds name until the close
  bool quiet;                  // a tool asks for a raw text: diagnostics are left to the message after it
  bool openFailureTold;        // a catalog that will not open is told once, afresh once it has opened
  CatSource plain;             // the plain catalog behind a translation (fd -1 when none is open):
                               // numbers the translation lacks, or gives unusable texts for, come from it
  char readerTarget[kCcNameSize];  // the reader's code page, worked out at each open
  char wideTargetTold[kCcNameSize];  // a reader's code page of 16- or 32-bit units, told once
  char translatedName[kPathMax + 1];  // the name a translation was found under
  CacheEntry **cache;          // 200 chain heads, null until the first open
  CatHooks hooks;              // from start-up
  CatComponent behind[kCatBehindMax];  // the catalogs asked after this one, in order: the further
                                       // names of KVXMSGS, then the library's own
  int32_t behindCount;
  CatMemory memory;            // the catalog's blocks in memory while open
  CatMemory plainMemory;       // the same for the plain catalog
  uint32_t recordReads;        // records taken from a catalog, from its file or its copy
  int32_t lookupsUnderWay;     // cache lookups without the lock that may hold the table (atomic_ref only)
};
inline constexpr CatalogState kCatalogAtLoad = {-1,      0,     0,     {}, 0,  nullptr, nullptr,  nullptr,
                                                {},      false, false, {-1, 0, nullptr, nullptr}, {}, {}, {}, nullptr,
                                                {},      {},    0,     {-1, {}}, {-1, {}}, 0, 0};
extern CatalogState g_catalog;

// What assembling one message found out.
struct CatAssembly {
  bool cached;       // the text may go into the cache
  bool replaced;     // a replacement text stands in the assembly buffer
  uint32_t length;   // bytes the cache keeps when byte 80 is not a newline
};
// The raw text of number into assembly (400 bytes), from the cache or the
// file, the catalog opened first when it is closed; conv is scratch of 244
// bytes. depthBefore is the nesting before this fetch (an open happens only
// at the outermost one).
void catAssemble(int depthBefore, int number, char *assembly, char *conv, CatAssembly *as);
void catCutNumberSuffix(char *text);  // cut a trailing " (nnnn)"
int catOpen(const char *name);        // 0 open, 1 not
void catCacheClear();
void catClose();                      // msgClose's work

// The raw (unformatted) text of message number into out (size bytes), as the
// fetch would assemble it; for tools that type a message's arguments. Returns
// 0, or -1 when a replacement text stands in for the message.
int catRawText(int number, char *out, size_t size);

// Read the six-character next-record number of a continued record: like
// atol over the six bytes, modulo 65536, as signed 16-bit.
int16_t catNextRecord(const char *record);

// The cache, for the reader and its tests.
int catCacheLookup(int number, char *assembly);      // length copied, or -1
// The same without the process lock, from any thread; safe against a close
// under way on another.
int catCacheLookupShared(int number, char *assembly);
void catCacheAdd(int number, const char *text, uint32_t length);
bool catCacheExists();
bool catCacheCreate();                           // the table, when it does not exist yet

// The search for the catalog in the user's languages: the chosen name is
// tried with each language suffix first ("kvxmsgs.de_AT", "kvxmsgs.de"), then
// as it is, in each place the locator looks. When a translation opens,
// *plainFd gets the plain file too (or -1), so that numbers the translation
// lacks can come from it; otherwise *plainFd is -1 and the plain file is the
// result. The path recorded for the catalog is always the plain file's.
int catLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName, int *plainFd);
// The same for one name of a known search kind: the name opened goes to
// usedName and the plain file's path to plainFound (kPathMax + 1 bytes each;
// plainFound empty when the plain file did not open).
int catFindOne(SysGlobals *block, const char *name, int kind, char *usedName, int *plainFd, char *plainFound);

// The user's languages, most wanted first: LANGUAGE's colon list, then the
// messages locale (the first of LC_ALL, LC_MESSAGES, LANG that is set), then
// the system's UI language; each "de_AT.UTF-8@euro" as "de_AT" and then "de".
// "C", "POSIX", duplicates and anything but letters, digits, "_" and "-" are
// left out. Returns the count.
constexpr int kCatLanguageSize = 16;
constexpr int kCatLanguagesMax = 16;
int catLanguages(char (*out)[kCatLanguageSize], int max);

// The code page the user reads in, as the conversion map names it:
// KVX_CODEPAGE when set; else the system's ANSI code page where it has one;
// else the codeset of the character locale (LC_ALL, LC_CTYPE, LANG), UTF-8
// when it names none or is "C"/"POSIX". out holds 21 bytes.
void catTargetCodePage(char *out);

void catResetForTests();                         // tests only: closed, the record as at load

}  // namespace kvx
