// The catalog reader: opens the message file on first use, assembles a
// numbered text from its 81-byte records and caches it; the formatter above
// makes it a message. Every request yields a text: failures give a
// replacement text. The reader never writes the file and never reads bytes a
// read did not fill. Its process state is one record, g_catalog, laid out in
// catalog_state.h for the catalog's own files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fs/env.h"
#include "fs/file.h"

namespace kvx {

constexpr const char *kCatOwnName = kEnvOwnCatalog;  // the library's own catalog, as the locator looks for it
constexpr int kCatRecord = 81;                       // bytes per record; record n at n * 81
constexpr int kCatRecordText = 75;                   // text bytes of a continued record
constexpr int kCatHeader = 55;                       // header bytes in record 0
constexpr int kCatVersion = 62;
constexpr int kCatAssembly = 400;    // assembly buffer
constexpr int kCatMaxText = 380;     // 4 continued records and a final one
constexpr int kCatChains = 200;      // cache chains
constexpr int kCatConvBuffer = 244;  // conversion buffer (243 offered)

// Header layout.
constexpr int kCatHdrVersionText = 4;  // 5 bytes, decimal text
constexpr int kCatHdrCodePage = 9;     // 20 bytes, NUL-padded
constexpr int kCatHdrHighest = 47;     // 8 bytes, decimal text
// Bytes 29 to 46, which readers of the format skip, locate the messages'
// names: "FIRST,COUNT" in decimal text, the records FIRST to FIRST+COUNT-1
// past every text, each "NUMBER:NAME" NUL-padded, by number. Absent (a
// first byte of 0): the catalog names no message.
constexpr int kCatHdrNames = 29;
constexpr int kCatHdrNamesWidth = 18;

// What the layer above does when the catalog opens and closes (the
// recent-message rings, the open-file table, a host's message-function sink),
// installed at start-up; null entries do nothing.
struct CatHooks {
  void (*opening)();       // before an open of the closed catalog, whether or not it opens
  void (*opened)(int fd);  // the catalog is open on fd
  void (*closed)();        // after msgClose's work
};
void catInstallHooks(CatHooks hooks);

// What assembling one message found out.
struct CatAssembly {
  bool cached = false;    // the text may go into the cache
  bool replaced = false;  // a replacement text stands in the assembly buffer
  uint32_t length = 0;    // bytes the cache keeps when byte 80 is not a newline
  bool broken = false;    // the chain of records leads nowhere: the corrupt-chain text stands
};
// The raw text of number into assembly (400 bytes), from the cache or the
// file, the catalog opened first when it is closed; conv is scratch of 244
// bytes. depthBefore is the nesting before this fetch (an open happens only
// at the outermost one).
void catAssemble(int depthBefore, int number, char *assembly, char *conv, CatAssembly *as);

// The nesting of catalog fetches, which only the catalog keeps: a fetch is
// under way from before its text is assembled until the text is formatted,
// so a fetch started by the formatting (an expander, a hook) is a nested one.
int catEnterFetch();  // the nesting before this fetch
void catLeaveFetch();
// One fetch under way for the life of the scope.
struct CatFetchScope {
  const int depthBefore = catEnterFetch();
  CatFetchScope() = default;
  ~CatFetchScope() { catLeaveFetch(); }
  CatFetchScope(const CatFetchScope &) = delete;
  CatFetchScope &operator=(const CatFetchScope &) = delete;
};

void catCutNumberSuffix(char *text);  // cut a trailing " (nnnn)"
int catOpen(const char *name);        // 0 open, 1 not
void catCacheClear();
void catClose();  // msgClose's work

// A caller with a text of its own for the message (a typed header's base
// text): while on, the replacement texts and the open's replacement line are
// left out, its words stay. catTellOwnTextUsed says once, in words, that an
// open catalog lacked a message and the program's own texts stand in.
void catOwnText(bool on);
bool catOpenFailureTold();  // the catalog would not open, and that was said
void catTellOwnTextUsed(int number);

// The raw (unformatted) text of message number into out (size bytes), as the
// fetch would assemble it; for tools that type a message's arguments. Returns
// 0, or -1 when a replacement text stands in for the message.
int catRawText(int number, char *out, size_t size);

// Where message `number`'s text comes from, for the fields of its event: the
// base name of the catalog that defines it (its file name up to the first
// ".": "bk" for "/opt/bk/bk.de"; kCatBaseMax bytes) and the name its source
// gave it ("" when none; kCatNameMax bytes). False when no open catalog
// defines it.
constexpr size_t kCatBaseMax = 64;
constexpr size_t kCatNameMax = 64;
bool catOrigin(int number, char *baseName, char *name);
// Whether a translation is open, in front of a plain catalog.
bool catTranslationOpen();
// The base text of a message a translation gives: the plain catalog's raw
// text into assembly (400 bytes), converted as the translation is. False
// when the number's text is no translation's (or the plain one cannot be
// read or fed as the library passes it).
bool catBaseText(int number, char *assembly);

// Read the six-character next-record number of a continued record: like
// atol over the six bytes, modulo 65536, as signed 16-bit.
int16_t catNextRecord(const char *record);

// The cache, for the reader and its tests.
int catCacheLookup(int number, char *assembly);  // length copied, or -1
// The same without the process lock, from any thread; safe against a close
// under way on another.
int catCacheLookupShared(int number, char *assembly);
void catCacheAdd(int number, const char *text, uint32_t length);
bool catCacheExists();
bool catCacheCreate();  // the table, when it does not exist yet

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
// plainFound empty when the plain file did not open); *translated (when
// given) says whether the file opened is a translation.
int catFindOne(SysGlobals *block, const char *name, int kind, char *usedName, int *plainFd, char *plainFound,
               bool *translated = nullptr);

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

void catResetForTests();  // tests only: closed, the record as at load

}  // namespace kvx
