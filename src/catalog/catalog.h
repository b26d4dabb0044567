// The catalog reader: opens the message file on first use, assembles a
// numbered text from its 81-byte records, caches it and formats it. Every
// request yields a text: failures give a replacement text. The reader never
// writes the file and never reads bytes a read did not fill.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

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

// The entries behind msgn, msgp and ChkMsg.
int catOutputV(int number, va_list *args);              // fetch and route: 0 routed, 1 dropped
char *catPrintV(int number, char *out, va_list *args);  // fetch into out (512 bytes); returns its NUL
void catCutNumberSuffix(char *text);                    // cut a trailing " (nnnn)"
extern void *g_catPublicEntry;  // msgn's entry, for a host's message-function sink (set at load)

// The message flags; *end, when end is given, the NUL that ends the text
// (out itself when nothing was formatted).
uint32_t catFetch(int number, char *assembly, char *out, va_list *args, char **end = nullptr);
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
void catCacheAdd(int number, const char *text, uint32_t length);
bool catCacheExists();
bool catCacheCreate();                           // the table, when it does not exist yet

void catResetForTests();                         // tests only: closed, header fields as at load

}  // namespace kvx
