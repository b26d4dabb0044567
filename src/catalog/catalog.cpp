// The catalog reader: the open with its header check, the fetch that
// assembles a message from its chain of 81-byte records into the 400-byte
// assembly buffer (the formatter above turns it into text), and the close. It
// never reads past a record a read did not fill, never writes past the
// assembly buffer, and never writes the file.
#include "catalog/catalog_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/directive.h"
#include "catalog/signature.h"
#include "cc/cc.h"
#include "cc/cc_names.h"
#include "fs/env.h"
#include "fs/file.h"
#include "fs/search.h"
#include "diag/diag.h"
#include "mem/pool.h"
#include "diag/msgids.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

constexpr char kUnableText[] = "%%BUnable to format message number %i";
constexpr char kHangupText[] = "%%BHANGUP signal received";
constexpr char kCorruptText[] = "%%BError formatting message %i.  Message file is corrupt. ";
constexpr char kExceededText[] = "%%BExceeded maximum message size while processing message number %i.";
constexpr char kExceededPlain[] = "Exceeded maximum message size while processing message number %i";

}  // namespace

constinit CatalogState g_catalog = kCatalogAtLoad;

namespace {

// The catalog's own file name, for the texts that name it.
const char *catFileName() { return g_catalog.name && *g_catalog.name ? g_catalog.name : kCatOwnName; }

#define KVX_CAT_DIAG(...)                        \
  do {                                           \
    if (!g_catalog.quiet) diagText(__VA_ARGS__); \
  } while (0)

// A replacement text reads as a final record: byte 80 a newline, the text
// printed with the number as its only argument ("%%" becomes "%").
void putReplacement(char *a, const char *text, int number, CatAssembly *as) {
  a[80] = '\n';
  std::snprintf(a, 80, text, number);
  as->replaced = true;
}

// "errno=... reading FILE, it may have been deleted." as the text, FILE the
// catalog's base name (a record holds 80 characters); a "%" of the name is
// doubled, so the formatter shows it.
void putErrnoText(char *a, CatAssembly *as) {
  char text[80];
  size_t o = 0;
  auto put = [&](const char *p) {
    for (; *p && o + 1 < sizeof text; ++p) {
      if (*p == '%' && o + 2 < sizeof text) text[o++] = '%';
      text[o++] = *p;
    }
  };
  std::memcpy(text, "%Berrno=%E reading ", o = 19);
  const char *name = catFileName();
  for (const char *p = name; *p; ++p)
    if (*p == '/' || *p == osPathSeparator()) name = p + 1;
  put(name);
  text[o] = 0;
  for (const char *p = ", it may have been deleted."; *p && o + 1 < sizeof text; ++p) text[o++] = *p;
  text[o] = 0;
  a[80] = '\n';
  txtCopyN(a, text, 79);
  as->replaced = true;
}

// Read record k (a message or continuation number) into buf: from memory
// when the file is held there, else from the file. Negative numbers and a
// closed catalog fail without touching either.
int32_t readRecord(const CatSource &src, int32_t k, char *buf) {
  if (k < 0) {
    errno = EINVAL;
    return -1;
  }
  if (src.fd < 0) {
    errno = EBADF;
    return -1;
  }
  int64_t at = static_cast<int64_t>(k) * kCatRecord;
  ++g_catalog.recordReads;
  int32_t n = -2;
  if (src.memory && src.memory->fd == src.fd && !g_catalog.fromFile) n = catMemoryRecord(src.memory, at, buf, kCatRecord);
  if (n == -2) n = readfrmb(src.fd, at, buf, kCatRecord, 0);
  if (n >= 0 && n < kCatRecord) errno = 0;  // a file cut short: no error of the system's to report, never a stale one
  return n;
}

struct Segment {
  const char *data;
  uint32_t length;
};

// The record at pos as the assembly sees it: its own 81 bytes, or those bytes
// converted into conv when the catalog conversion is set.
Segment segmentOf(const CatSource &src, char *a, char *pos, char *conv) {
  if (!src.conversion) return {pos, kCatRecord};
  if (pos + kCatRecord < a + kCatAssembly) pos[kCatRecord] = 0;
  uint32_t got = 0;
  // The engine counts the room in units of the destination, not in bytes.
  ccConvert(conv, (kCatConvBuffer - 1) / ccUnitSize(src.conversion), pos, kCatRecord, src.conversion, &got);
  if (got > kCatConvBuffer - 1) got = kCatConvBuffer - 1;
  return {conv, got};
}

// Whether src gives message n a record of its own (read into a): 1 when it
// does; 0 when the record was read whole but is the all-zero record of an
// unused number; -1 when the read failed (errno says why); -2 when the file
// is closed or n lies past its bound.
int recordOf(const CatSource &src, int n, char *a) {
  if (src.fd < 0 || (src.highest > 0 && src.highest < n)) return -2;
  if (readRecord(src, n, a) != kCatRecord) return -1;
  return a[0] != 0 || a[80] != 0 ? 1 : 0;
}
bool defines(const CatSource &src, int n, char *a) { return recordOf(src, n, a) == 1; }

// The catalogs asked after the first one for n: the plain file behind its
// translation, then each catalog behind it in order. True when one defines n
// (its first record in a; *src and *base as for readFirst).
bool askBehind(int n, char *a, const CatSource **src, const CatSource **base) {
  if (g_catalog.plain.fd >= 0 && defines(g_catalog.plain, n, a)) {
    *src = &g_catalog.plain;
    return true;
  }
  for (int i = 0; i < g_catalog.behindCount; ++i) {
    const CatComponent &c = g_catalog.behind[i];
    if (defines(c.text, n, a)) {
      *src = &c.text;
      if (c.text.translation) *base = &c.plain;
      return true;
    }
    if (c.plain.fd >= 0 && defines(c.plain, n, a)) {
      *src = &c.plain;
      return true;
    }
  }
  return false;
}

// Steps for the first record: the bound, the read and its failures. Returns
// false when a replacement text already stands in a. The first catalog is
// asked first, then those behind it (*src says which gave the record; *base
// is the plain file a translated record is held to, or null). A number none
// of them defines is the first catalog's, with its failures as they were.
bool readFirst(int n, char *a, CatAssembly *as, const CatSource **src, const CatSource **base) {
  *base = nullptr;
  if (n <= 0) {  // record 0 is the header, and there is nothing before it
    KVX_CAT_DIAG("%BNo such message number: %i", n);
    putReplacement(a, kUnableText, n, as);
    return false;
  }
  int own = recordOf(**src, n, a);
  int readErrno = errno;
  if (own == 1 && g_catalog.translated) *base = &g_catalog.plain;
  bool asked = own != 1 && (g_catalog.plain.fd >= 0 || g_catalog.behindCount > 0);
  if (own == 1 || (asked && askBehind(n, a, src, base))) {
    as->cached = true;
    return true;
  }
  if (own == 0 && (!asked || recordOf(**src, n, a) == 0)) {  // an unused number reads as an empty text
    as->cached = true;
    return true;
  }

  if (g_catalog.highestNumber > 0 && g_catalog.highestNumber < n) {
    KVX_CAT_DIAG("%BMessage number %i does not exist in %s", n, catFileName());
    // The words name the catalog that was looked for, when one was missing.
    if (!g_catalog.quiet && g_catalog.missingName[0] && !g_catalog.programCatalogTold) {
      g_catalog.programCatalogTold = true;
      diagWords("message catalog %s was not found, so its messages are missing (%s names the program's catalogs)",
                g_catalog.missingName, envVarName(kEnvKvxMsgs));
    }
    putReplacement(a, kUnableText, n, as);
  } else if (g_catalog.fd < 0) {
    // The open has said why; a read on the closed file would only repeat it.
    putReplacement(a, kUnableText, n, as);
  } else if (n == kMsgHangup) {
    // The caller gets the HANGUP text itself, never what the read left.
    KVX_CAT_DIAG("%BHANGUP signal received");
    putReplacement(a, kHangupText, n, as);
  } else {
    KVX_CAT_DIAG("%Berrno=%d reading %s, it may have been deleted.", readErrno, catFileName());
    putReplacement(a, kUnableText, n, as);
  }
  return false;
}

// Follow the chain of continued records behind the first one.
void assembleChain(const CatSource &src, int n, char *a, char *conv, CatAssembly *as) {
  char *pos = a;
  Segment seg = segmentOf(src, a, pos, conv);
  while (pos[80] != 0 && pos[80] != '\n') {
    int16_t next = seg.length >= 6 ? catNextRecord(seg.data) : 0;
    // A converted record may shrink to its six digits: a chain that moves
    // no text would read the same records for ever.
    if (next == 0 || seg.length == 6) {
      putReplacement(a, kCorruptText, n, as);
      as->cached = false;
      as->broken = true;
      return;
    }
    uint32_t moved = seg.length - 6;
    // The record after the moved text must still fit (tested before the
    // move, so a long converted segment cannot run past the buffer).
    if (pos + moved + kCatRecord > a + kCatAssembly) {
      putReplacement(a, kExceededText, n, as);
      return;
    }
    std::memmove(pos, seg.data + 6, moved);
    pos += moved;
    as->length += moved;
    if (readRecord(src, next, pos) != kCatRecord) {
      as->cached = false;
      if (n == kMsgHangup) {
        KVX_CAT_DIAG("%BHANGUP signal received");
        putReplacement(a, kHangupText, n, as);
      } else {
        KVX_CAT_DIAG("%BUnable to format message number %i", n);
        putErrnoText(a, as);
      }
      return;
    }
    seg = segmentOf(src, a, pos, conv);
  }
  if (seg.data == pos) {
    as->length += kCatRecord;
    // The final record ends at its first NUL or newline; a NUL after its 81
    // bytes keeps every reader of the buffer inside what was read.
    if (pos + kCatRecord < a + kCatAssembly) pos[kCatRecord] = 0;
  } else if (pos + seg.length < a + kCatAssembly) {
    std::memcpy(pos, seg.data, seg.length);
    pos[seg.length] = 0;
    as->length += seg.length;
  } else {
    putReplacement(a, kExceededPlain, n, as);
  }
}

// Whether the text in a reads its arguments as the library passes them for
// its own message n (any text does for other numbers).
bool fitsLibraryArgs(int n, const char *a, char *taken) {
  const char *passed = msgLibraryArgs(n);
  if (!passed) return true;
  return catArgSignature(a, kCatAssembly, taken) >= 0 && catArgsFit(taken, passed);
}

// A text whose directives would read arguments the library does not pass
// is shown as it stands: each argument directive's "%" doubled, so the
// formatter reads nothing, the flag directives kept.
void neutralise(char *a, CatAssembly *as) {
  char text[kCatAssembly];
  int o = 0;
  for (int i = 0; i < kCatAssembly && a[i] && a[i] != '\n' && o < kCatAssembly - 2; ++i) {
    char c = a[i];
    if (c == '%' && i + 1 < kCatAssembly) {
      DirParsed d = dirParse(a + i + 1, static_cast<unsigned long>(kCatAssembly - i - 1));
      if (d.letter == '%') {
        text[o++] = a[i++];
        text[o++] = a[i];
        continue;
      }
      if (dirTakesArgument(d.kind)) text[o++] = '%';
    }
    text[o++] = c;
  }
  std::memset(a, 0, kCatAssembly);
  std::memcpy(a, text, static_cast<size_t>(o));
  as->length = static_cast<uint32_t>(o) + 1;
}

// Whether converting src's text changed the arguments it reads: the
// directives are read from the text as the file holds it, so no conversion
// can make one (or lose one) that the formatter would then act on.
bool conversionMadeDirectives(const CatSource &src, int n, const char *converted) {
  if (!src.conversion) return false;
  CatSource raw = {src.fd, src.highest, nullptr, src.memory};
  char a[kCatAssembly + 1] = {};
  CatAssembly as = {};
  if (readRecord(raw, n, a) != kCatRecord) return true;  // read before: it must read again
  assembleChain(raw, n, a, nullptr, &as);
  if (as.replaced) return true;
  char before[kCatSignatureMax], after[kCatSignatureMax];
  int rb = catArgSignature(a, kCatAssembly, before), ra = catArgSignature(converted, kCatAssembly, after);
  return rb != ra || std::strcmp(before, after) != 0;
}

// The name a source was opened under, for diagnostics.
const char *nameOf(const CatSource *src) {
  for (int i = 0; i < g_catalog.behindCount; ++i) {
    const CatComponent &c = g_catalog.behind[i];
    if (src == &c.text || src == &c.plain) return c.name ? c.name : kCatOwnName;
  }
  return g_catalog.name ? g_catalog.name : kCatOwnName;
}

// A translated text must read the arguments its base text reads, by class
// and position: one that does not is refused, told once (the base text is
// cached in its place), and the base text is used. A base that lacks the
// number leaves the translation as it stands. One whose base cannot be read
// (no plain catalog, a failed read, a broken chain, a base no formatter can
// feed) is refused too, told once, and shown unexpanded: nothing says what
// the caller passes. A translation that reads no argument needs no base.
void holdToBase(int n, const CatSource *src, const CatSource &base, char *a, char *conv, CatAssembly *as) {
  char got[kCatSignatureMax], want[kCatSignatureMax] = "", b[kCatAssembly];
  int g = catArgSignature(a, kCatAssembly, got);
  int record = recordOf(base, n, b);
  if (record == 0 || (record == -2 && base.fd >= 0)) return;  // the base lacks the number
  const char *unreadable = record == 1 ? nullptr : base.fd < 0 ? "no plain catalog is open" : "its record cannot be read";
  CatAssembly bas = {true, false, 0};
  int w = 0;
  if (!unreadable) {
    assembleChain(base, n, b, conv, &bas);
    w = bas.replaced ? 0 : catArgSignature(b, kCatAssembly, want);
    if (bas.replaced) unreadable = "its chain of records is broken";
    else if (w < 0) unreadable = catSignatureProblem(w);
  }
  if (unreadable) {
    if (g == 0) return;
    // A refused translation is said on standard error: a translator's slip is not the program's output.
    if (!g_catalog.quiet)
      diagWords("message %d of %s cannot be held to its base text: %s; it is not expanded", n, nameOf(src), unreadable);
    neutralise(a, as);
    return;
  }
  if (g >= 0 && std::strcmp(got, want) == 0) return;
  if (!g_catalog.quiet)
    diagWords(
        "message %d of %s takes the arguments \"%s\" where its base text takes \"%s\"%s%s; the base text "
        "is used",
        n, nameOf(src), got, want, g < 0 ? ": " : "", g < 0 ? catSignatureProblem(g) : "");
  std::memcpy(a, b, kCatAssembly);
  *as = bas;
}

// The name src's source gave message n, from the names the header locates
// (kCatHdrNames): "" when it names none.
void nameIn(const CatSource &src, int n, char *name) {
  name[0] = 0;
  char rec[kCatRecord];
  if (readRecord(src, 0, rec) != kCatRecord || !rec[kCatHdrNames]) return;
  char where[kCatHdrNamesWidth + 1] = {};
  std::memcpy(where, rec + kCatHdrNames, kCatHdrNamesWidth);
  long first = 0, count = 0;
  if (std::sscanf(where, "%ld,%ld", &first, &count) != 2 || first <= 0 || count <= 0 || first > INT32_MAX - count)
    return;
  for (long lo = 0, hi = count - 1; lo <= hi;) {  // the records are in the order of their numbers
    long mid = lo + (hi - lo) / 2;
    if (readRecord(src, static_cast<int32_t>(first + mid), rec) != kCatRecord) return;
    rec[kCatRecord - 1] = 0;
    char *colon = std::strchr(rec, ':');
    long at = std::strtol(rec, nullptr, 10);
    if (!colon) return;
    if (at == n) {
      txtCopyN(name, colon + 1, static_cast<int>(kCatNameMax - 1));
      return;
    }
    if (at < n) lo = mid + 1;
    else hi = mid - 1;
  }
}

// A catalog's base name: its file name up to the first ".".
void baseNameOf(const char *path, char *out) {
  const char *file = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') file = p + 1;
  size_t n = std::strcspn(file, ".");
  if (n > kCatBaseMax - 1) n = kCatBaseMax - 1;
  std::memcpy(out, file, n);
  out[n] = 0;
}

}  // namespace

namespace {

// A catalog asked for a number: its text in the user's language and the
// plain file behind it (fd -1 when none).
struct CatPair {
  const CatSource *text, *plain;
};

// The first catalog, in the order they are asked, that defines n: *pair and
// which of its two files gives the record (null when none does). rec is
// scratch of one record.
const CatSource *definedBy(int n, const CatSource &primary, CatPair *pair, char *rec) {
  CatPair pairs[1 + kCatBehindMax];
  int count = 0;
  pairs[count++] = {&primary, &g_catalog.plain};
  for (int i = 0; i < g_catalog.behindCount; ++i)
    pairs[count++] = {&g_catalog.behind[i].text, &g_catalog.behind[i].plain};
  for (int i = 0; i < count; ++i) {
    *pair = pairs[i];
    if (defines(*pairs[i].text, n, rec)) return pairs[i].text;
    if (pairs[i].plain->fd >= 0 && defines(*pairs[i].plain, n, rec)) return pairs[i].plain;
  }
  return nullptr;
}

}  // namespace

bool catOrigin(int n, char *baseName, char *name) {
  baseName[0] = name[0] = 0;
  if (g_catalog.fd < 0 || n <= 0) return false;
  CatSource primary = {g_catalog.fd, g_catalog.highestNumber, g_catalog.conversion, &g_catalog.memory};
  char rec[kCatRecord];
  const auto textReads = g_catalog.recordReads;  // what the texts cost stays countable apart
  CatPair pair;
  const CatSource *src = definedBy(n, primary, &pair, rec);
  if (src) {
    baseNameOf(nameOf(pair.text), baseName);
    nameIn(*src, n, name);
    if (!name[0] && src != pair.plain && pair.plain->fd >= 0) nameIn(*pair.plain, n, name);
  }
  g_catalog.recordReads = textReads;
  return src != nullptr;
}

bool catTranslationOpen() {
  if (g_catalog.plain.fd >= 0) return true;
  for (int i = 0; i < g_catalog.behindCount; ++i)
    if (g_catalog.behind[i].plain.fd >= 0) return true;
  return false;
}

bool catBaseText(int n, char *a) {
  if (g_catalog.fd < 0 || n <= 0) return false;
  CatSource primary = {g_catalog.fd, g_catalog.highestNumber, g_catalog.conversion, &g_catalog.memory};
  CatPair pair;
  const CatSource *src = definedBy(n, primary, &pair, a);
  if (!src || src == pair.plain || pair.plain->fd < 0 || !defines(*pair.plain, n, a)) return false;
  char conv[kCatConvBuffer];
  CatAssembly as = {true, false, 0};
  assembleChain(*pair.plain, n, a, conv, &as);
  char taken[kCatSignatureMax];
  return !as.replaced && fitsLibraryArgs(n, a, taken);
}

namespace {

// The text of n from the catalog's files (the cache has not got it).
void assembleText(int n, char *a, char *conv, CatAssembly *as) {
  CatSource primary = {g_catalog.fd, g_catalog.highestNumber, g_catalog.conversion, &g_catalog.memory};
  const CatSource *src = &primary;
  const CatSource *base = nullptr;
  if (readFirst(n, a, as, &src, &base)) {
    assembleChain(*src, n, a, conv, as);
    if (!as->replaced && conversionMadeDirectives(*src, n, a)) {
      KVX_CAT_DIAG("%BMessage %i changes its arguments in the conversion to %s; it is not expanded.", n,
                   g_catalog.targetCodePage ? g_catalog.targetCodePage : "?");
      neutralise(a, as);
      return;
    }
  }
  if (base && !as->replaced) holdToBase(n, src, *base, a, conv, as);
  char taken[kCatSignatureMax];
  if (as->replaced || fitsLibraryArgs(n, a, taken)) return;
  // A translation the library cannot feed: the plain catalog's text, when
  // that one fits; otherwise the text unexpanded. Never a crash.
  KVX_CAT_DIAG("%BMessage %i of %s takes the arguments \"%s\" but the library passes \"%s\"; it is not expanded.", n,
               nameOf(src), taken, msgLibraryArgs(n));
  if (base && defines(*base, n, a)) {
    CatAssembly plain = {true, false, 0};
    assembleChain(*base, n, a, conv, &plain);
    if (!plain.replaced && fitsLibraryArgs(n, a, taken)) {
      *as = plain;
      return;
    }
  }
  if (as->replaced) return;
  neutralise(a, as);
}

}  // namespace

void catAssemble(int depthBefore, int n, char *a, char *conv, CatAssembly *as) {
  if (g_catalog.fd == -1) {
    if (depthBefore == 0) {
      if (catOpen(nullptr) != 0) stubStop(0, 2);
    } else {
      stubStop(0, 2);
    }
  }
  *as = {};
  int len = catCacheLookup(n, a);
  if (len >= 0) {
    if (len < kCatAssembly) a[len] = 0;
    return;
  }
  // A text the cache never keeps is read from the file each time, so a
  // record rewritten on disk is seen at the next use; so is a chain found
  // broken in the blocks held in memory, which the file may since have mended.
  g_catalog.fromFile = msgIsVolatile(n);
  assembleText(n, a, conv, as);
  if (as->broken && !g_catalog.fromFile) {
    g_catalog.fromFile = true;
    *as = {};
    assembleText(n, a, conv, as);
  }
  g_catalog.fromFile = false;
}

namespace {

int32_t headerNumber(const unsigned char *p, int width) {
  char text[16];
  std::memcpy(text, p, static_cast<size_t>(width));
  text[width] = 0;
  return static_cast<int32_t>(std::atol(text));
}

// The conversion of a catalog's texts (code page field of its header) into
// the target; null when none is needed or it cannot be set up (message 24).
// The pages the engine knows without its map are tried first, so a missing
// map costs nothing where none is needed.
Conversion *catalogConversion(const unsigned char *field, const char *target) {
  if (!target || !*target || !field[0]) return nullptr;
  char raw[kCcNameSize] = {}, from[kCcNameSize], to[kCcNameSize];
  std::memcpy(raw, field, kCcNameSize - 1);
  if (!ccCanonicalName(raw, from) || !ccCanonicalName(target, to)) txtCopyN(from, raw, kCcNameSize - 1);
  Conversion *h = nullptr;
  if (ccOpenBuiltin(from, to, &h)) return h;
  if (ccOpenConversion(from, to, 0, &h) == 0) return h;
  diagNumber(kMsgCatalogConversion, envVarName(kEnvKvxMsgs));
  return nullptr;
}

// Whether a header field of width bytes is decimal text: spaces, at least one
// digit, then the field's end or a NUL.
bool decimalField(const unsigned char *p, int width) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  int digits = 0;
  for (; i < width && p[i] >= '0' && p[i] <= '9'; ++i) ++digits;
  return digits > 0 && (i == width || p[i] == 0);
}

// Whether the header has the shape of a catalog's: whole, its version a
// number in text or binary form, its bound decimal text. Null when it has,
// else what is wrong, in words.
const char *headerProblem(const unsigned char *hdr, int32_t got) {
  if (got <= 0) return "is empty, not a message catalog";
  if (got < kCatHeader) return "is too short to be a message catalog";
  if (hdr[kCatHdrVersionText] && !decimalField(hdr + kCatHdrVersionText, 5)) return "is not a message catalog";
  if (hdr[kCatHdrHighest] && !decimalField(hdr + kCatHdrHighest, 8)) return "is not a message catalog";
  return nullptr;
}

// Take what the header says into the record, or say what is wrong with it.
// The conversion is the one of this file, never one left over from the file
// opened before.
const char *readHeader(int fd) {
  unsigned char hdr[kCatHeader] = {};
  const char *problem = headerProblem(hdr, readfrmb(fd, 0, hdr, kCatHeader, 0));
  if (problem) return problem;
  g_catalog.version =
      hdr[kCatHdrVersionText] ? headerNumber(hdr + kCatHdrVersionText, 5) : static_cast<int32_t>(readBigEndian32(hdr));
  if (hdr[kCatHdrHighest]) g_catalog.highestNumber = headerNumber(hdr + kCatHdrHighest, 8);
  std::memcpy(g_catalog.codePage, hdr + kCatHdrCodePage, sizeof g_catalog.codePage);
  g_catalog.conversion = catalogConversion(hdr + kCatHdrCodePage, g_catalog.targetCodePage);
  return nullptr;
}

// Where the catalog was looked for, in words: the name and what chose it,
// and why it could not be opened.
void tellNotOpened(const char *explicitName) {
  int kind = 0;
  const char *chosen = envChooseName(envVarName(kEnvKvxMsgs), kCatOwnName, explicitName, &kind);
  const char *value = envVar(kEnvKvxMsgs);
  const char *dir = g_sysGlobals->installDir ? g_sysGlobals->installDir : "";
  char found[kPathMax + 1] = {};
  int status = chosen ? fsSearch(chosen, kind, found, g_sysGlobals) : kFileNotFound;
  const char *why = status == kFileIsDir         ? "is a directory"
                    : status == kFileNameTooLong ? "is too long a name"
                    : status == kFileExists      ? "cannot be read"
                                                 : "was not found";
  if (status == kFileExists && found[0]) {  // asked again, without waiting: ENODEV is a FIFO or device
    int fd = fsOpen(found, kOpenRead | kOpenBinary | kOpenRegular);
    if (fd >= 0) fsClose(fd);
    else if (errno == 19) why = "is not a regular file (a FIFO, a device or a socket)";
  }
  if (status == kFileExists && found[0]) {
    diagWords("message catalog %s %s", found, why);
  } else if (explicitName && *explicitName && *explicitName != '?') {
    diagWords("message catalog \"%s\" (evtsetkvxmsg) %s (install directory %s)", chosen ? chosen : "", why, dir);
  } else if (value && *value) {
    diagWords("message catalog %s=\"%s\" %s (install directory %s)", envVarName(kEnvKvxMsgs), value, why, dir);
  } else {
    const char *dlc = envVar(kEnvDlc);
    if (dlc && *dlc)
      diagWords("message catalog %s%c%s %s (the install directory from %s=\"%s\")", dir, osPathSeparator(),
                chosen ? chosen : kCatOwnName, why, envVarName(kEnvDlc), dlc);
    else
      diagWords("message catalog %s%c%s %s (%s is unset)", dir, osPathSeparator(), chosen ? chosen : kCatOwnName, why,
                envVarName(kEnvDlc));
  }
}

// A catalog file other than the first: its bound and its conversion.
CatSource sourceOf(int fd) {
  CatSource src = {.fd = fd};
  if (fd < 0) return src;
  unsigned char hdr[kCatHeader] = {};
  if (headerProblem(hdr, readfrmb(fd, 0, hdr, kCatHeader, 0))) {  // never read as a catalog
    osClose(fd);
    src.fd = -1;
    return src;
  }
  if (hdr[kCatHdrHighest]) src.highest = headerNumber(hdr + kCatHdrHighest, 8);
  src.conversion = catalogConversion(hdr + kCatHdrCodePage, g_catalog.targetCodePage);
  return src;
}

const char *keepName(const char *name) {
  uint32_t len = static_cast<uint32_t>(txtLength(name));
  auto *block = static_cast<char *>(poolGetBlock(&g_catalog.namePool, len + 1, kSrcDrmsg, __LINE__));
  if (block) std::memcpy(block, name, len + 1);
  return block;
}

// One catalog found for the list: its files and where its plain file is.
struct Found {
  int fd, plainFd;
  bool translated;
  char used[kPathMax + 1];
  char plainPath[kPathMax + 1];
};

// The catalogs to ask, in order: each name of the caller's list (explicit,
// else KVXMSGS; split at the PATH separator), then the library's own in the
// install directory, unless one of the list is that very file. Returns the
// count opened; the first name that does not open goes to missing.
int findAll(const char *explicitName, Found *found, int max, char *missing) {
  int kind;
  const char *list = envChooseName(envVarName(kEnvKvxMsgs), kCatOwnName, explicitName, &kind);
  bool named = kind != 1;
  missing[0] = 0;
  int count = 0;
  if (named && list) {
    char sep = osPathListSeparator();
    for (const char *p = list; *p && count < max - 1;) {
      const char *end = p;
      while (*end && *end != sep) ++end;
      char name[kPathMax + 1];
      int len = static_cast<int>(end - p);
      if (len > 0 && len <= kPathMax) {
        std::memcpy(name, p, static_cast<size_t>(len));
        name[len] = 0;
        Found &f = found[count];
        f.fd = catFindOne(g_sysGlobals, name, 2, f.used, &f.plainFd, f.plainPath, &f.translated);
        if (f.fd >= 0) ++count;
        else if (!missing[0]) txtCopyN(missing, name, kPathMax);
      }
      p = *end ? end + 1 : end;
    }
  }
  Found &own = found[count];
  own.fd = catFindOne(g_sysGlobals, kCatOwnName, 1, own.used, &own.plainFd, own.plainPath, &own.translated);
  if (own.fd < 0) return count;
  for (int i = 0; i < count; ++i) {
    if (own.plainPath[0] && txtCompare(found[i].plainPath, own.plainPath) == 0) {
      osClose(own.fd);
      if (own.plainFd >= 0) osClose(own.plainFd);
      return count;
    }
  }
  return count + 1;
}

// The reader's code page, unless a caller has set another target. Texts are
// formatted in it, so it must be a page of bytes in which "%" and the
// directive letters are themselves; UTF-16 and UTF-32 are refused (once) and
// UTF-8 read instead.
void setTarget() {
  if (g_catalog.targetCodePage && g_catalog.targetCodePage != g_catalog.readerTarget) return;
  catTargetCodePage(g_catalog.readerTarget);
  if (!ccIsBytePage(g_catalog.readerTarget)) {
    if (std::strcmp(g_catalog.wideTargetTold, g_catalog.readerTarget) != 0) {
      diagText("msgOpen: the code page %s is not one of bytes; messages are read in UTF-8", g_catalog.readerTarget);
      txtCopyN(g_catalog.wideTargetTold, g_catalog.readerTarget, kCcNameSize - 1);
    }
    txtCopyN(g_catalog.readerTarget, "UTF-8", kCcNameSize - 1);
  }
  g_catalog.targetCodePage = g_catalog.readerTarget;
}

}  // namespace

// Only the suffix itself is cut: a space, "(", four digits, ")". Any other
// text that ends in ")" ("Call foo(bar)") is left whole.
void catCutNumberSuffix(char *text) {
  int n = txtLength(text);
  if (n < 7) return;
  const char *s = text + n - 7;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (s[0] == ' ' && s[1] == '(' && digit(s[2]) && digit(s[3]) && digit(s[4]) && digit(s[5]) && s[6] == ')')
    text[n - 7] = 0;
}

int16_t catNextRecord(const char *record) {
  char six[7];
  std::memcpy(six, record, 6);
  six[6] = 0;
  long v = std::atol(six);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu));
}

int catOpen(const char *name) {
  if (g_catalog.fd == -1) {
    if (g_catalog.hooks.opening) g_catalog.hooks.opening();
    envInstallDir(g_sysGlobals);
  }
  Found found[kCatNamedMax + 1];
  char missing[kPathMax + 1];
  int count = findAll(name, found, kCatNamedMax + 1, missing);
  // A catalog of the list that is no catalog is left out, its bytes never
  // read as texts; the catalogs behind it answer, and it is told in words.
  const char *problem = nullptr;
  char problemPath[kPathMax + 1] = "";
  while (count > 0) {
    g_catalog.fd = found[0].fd;  // message 24 of the header's code page is read from it
    setTarget();
    problem = readHeader(found[0].fd);
    if (!problem) break;
    txtCopyN(problemPath, found[0].plainPath[0] ? found[0].plainPath : found[0].used, kPathMax);
    osClose(found[0].fd);
    if (found[0].plainFd >= 0) osClose(found[0].plainFd);
    std::memmove(found, found + 1, sizeof(Found) * static_cast<size_t>(count - 1));
    if (--count > 0) diagWords("message catalog %s %s; the catalogs behind it answer", problemPath, problem);
  }
  if (count == 0) {
    g_catalog.fd = -1;
    if (!g_catalog.openFailureTold) {
      g_catalog.openFailureTold = true;
      if (!g_catalog.ownText)
        diagText("msgOpen: unable to open message file: %s",
                 (name && *name && *name != '?') ? name : envVarName(kEnvKvxMsgs));
      if (problem) {
        diagWords("message catalog %s %s", problemPath, problem);
      } else {
        tellNotOpened(name);
      }
    }
    return 1;
  }
  g_catalog.openFailureTold = false;
  int fd = found[0].fd;
  g_catalog.translated = found[0].translated;
  g_catalog.plain = sourceOf(found[0].plainFd);
  g_catalog.plain.memory = &g_catalog.plainMemory;
  catMemoryRead(g_catalog.plain.fd, &g_catalog.plainMemory);
  catMemoryRead(fd, &g_catalog.memory);
  g_catalog.behindCount = 0;
  for (int i = 1; i < count; ++i) {
    CatComponent &c = g_catalog.behind[g_catalog.behindCount++];
    c.text = sourceOf(found[i].fd);
    c.text.translation = found[i].translated;
    c.plain = sourceOf(found[i].plainFd);
    c.name = keepName(found[i].used);
  }
  if (g_catalog.hooks.opened) g_catalog.hooks.opened(fd);
  if (const char *kept = keepName(found[0].used)) g_catalog.name = const_cast<char *>(kept);
  stubCatalogOpened(fd);
  // A named catalog that is missing while others opened: told once per open,
  // and the others answer.
  txtCopyN(g_catalog.missingName, missing, kPathMax);
  if (missing[0] && !g_catalog.ownText) diagText("msgOpen: unable to open message file: %s", missing);
  if (g_catalog.version != kCatVersion) {
    diagNumber(kMsgCatalogVersion, name, g_catalog.version, kCatVersion);
    // The path this open found, never the one the process first found.
    const char *opened = !found[0].translated && found[0].plainPath[0] ? found[0].plainPath : catFileName();
    diagWords("message catalog %s has format version %d, not %d; it is used as it is", opened, g_catalog.version,
              kCatVersion);
  }
  catCacheCreate();
  return 0;
}

void catOwnText(bool on) { g_catalog.quiet = g_catalog.ownText = on; }
bool catOpenFailureTold() { return g_catalog.fd < 0 && g_catalog.openFailureTold; }

void catTellOwnTextUsed(int n) {
  if (g_catalog.programCatalogTold || g_catalog.fd < 0) return;  // a catalog that did not open has said why
  g_catalog.programCatalogTold = true;
  const char *path = g_sysGlobals->msgFilePath ? g_sysGlobals->msgFilePath : catFileName();
  if (g_catalog.missingName[0])
    diagWords("message catalog %s was not found; the program's own texts are used (%s names the program's catalog)",
              g_catalog.missingName, envVarName(kEnvKvxMsgs));
  else
    diagWords(
        "message %d is not in the message catalog %s; the program's own texts are used (%s names the "
        "program's catalog)",
        n, path, envVarName(kEnvKvxMsgs));
}

int catRawText(int n, char *out, size_t size) {
  if (size == 0) return -1;
  char a[kCatAssembly];
  char conv[kCatConvBuffer];
  CatAssembly as;
  {
    CatFetchScope fetch;
    g_catalog.quiet = true;
    catAssemble(fetch.depthBefore, n, a, conv, &as);
    g_catalog.quiet = false;
  }
  size_t i = 0;
  while (i + 1 < size && i < static_cast<size_t>(kCatAssembly) && a[i] && a[i] != '\n') {
    out[i] = a[i];
    ++i;
  }
  out[i] = 0;
  return as.replaced ? -1 : 0;
}

void catClose() {
  if (g_catalog.fd != -1) osClose(g_catalog.fd);
  g_catalog.fd = -1;
  if (g_catalog.plain.fd >= 0) osClose(g_catalog.plain.fd);
  g_catalog.plain = {};
  catMemoryFree(&g_catalog.memory);
  catMemoryFree(&g_catalog.plainMemory);
  for (int i = 0; i < g_catalog.behindCount; ++i) {
    CatComponent &c = g_catalog.behind[i];
    if (c.text.fd >= 0) osClose(c.text.fd);
    if (c.plain.fd >= 0) osClose(c.plain.fd);
    c = {};
  }
  g_catalog.behindCount = 0;
  poolRelease(&g_catalog.namePool, kSrcDrmsg, __LINE__);
  g_catalog.name = nullptr;  // its block went with the pool
  if (g_catalog.hooks.closed) g_catalog.hooks.closed();
  catCacheClear();
}

void catInstallHooks(CatHooks hooks) { g_catalog.hooks = hooks; }

int catEnterFetch() { return g_catalog.depth++; }
void catLeaveFetch() { --g_catalog.depth; }

void catResetForTests() {
  catClose();
  CatHooks hooks = g_catalog.hooks;  // installed at start-up, not by a test
  g_catalog = kCatalogAtLoad;
  g_catalog.hooks = hooks;
}

}  // namespace kvx
