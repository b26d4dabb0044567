// The message compiler (see compiler.h). Records are laid out as the reader
// expects them: record n at n * 81; a text of up to 80 characters in one final
// record; a longer one in continued records of 75 characters, chained through
// continuation records numbered from the highest message number up.
#include "catalog/compiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "catalog/directive.h"
#include "catalog/signature.h"
#include "mem/pool.h"
#include "diag/msgids.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// One message line of the source. text and name point into the source buffer itself and have no
// NUL at their end, so that buffer must outlive the entries and every use goes by length.
struct Entry {
  int32_t number;
  int line;
  const char *text;
  uint32_t length;
  const char *name;        // NUMBER:NAME lines; null without a name
  uint32_t nameLength;
};

// parseSource fills this and leaves entries allocated even when it fails, so each caller releases
// them with sysFree on every way out. codePage keeps its 20 characters and a NUL; codePageLine
// stays 0 without a codepage line.
struct Source {
  Entry *entries;          // sysAlloc'd, sorted by number once parsed
  int count;
  char codePage[21];
  int codePageLine;
};

// Cuts the message to fit size. It returns nothing, which is why callers write "return fail(...),
// -1"; a null or zero-sized err drops the message and leaves the result as it was.
void fail(char *err, size_t size, const char *fmt, ...) {
  if (!err || !size) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(err, size, fmt, ap);
  va_end(ap);
}

// The line breaks ties because qsort keeps no order between equal elements. Of two entries with
// one number the earlier line comes first, so parseSource can report the later one as the
// duplicate.
int byNumber(const void *a, const void *b) {
  const auto *x = static_cast<const Entry *>(a);
  const auto *y = static_cast<const Entry *>(b);
  if (x->number != y->number) return x->number < y->number ? -1 : 1;
  return x->line < y->line ? -1 : 1;
}

// One line: the message number and its text, or the code page line.
int parseLine(Source *s, const char *p, size_t n, int line, bool *sawCodePage, char *err, size_t errSize) {
  // Blank lines and # comments give no entry, yet parseSource has counted them, so line numbers in
  // errors match the file.
  if (n == 0 || p[0] == '#') return 0;
  static const char kCp[] = "codepage\t";
  // The less-one leaves out the literal's NUL: the nine bytes compared are the word and its tab.
  if (n >= sizeof kCp - 1 && std::memcmp(p, kCp, sizeof kCp - 1) == 0) {
    size_t len = n - (sizeof kCp - 1);
    if (*sawCodePage) return fail(err, errSize, "line %d: a second codepage line", line), -1;
    if (len == 0 || len > 20) return fail(err, errSize, "line %d: a code page name has 1 to 20 characters", line), -1;
    std::memcpy(s->codePage, p + sizeof kCp - 1, len);
    s->codePage[len] = 0;
    s->codePageLine = line;
    *sawCodePage = true;
    return 0;
  }
  size_t i = 0;
  long number = 0;
  while (i < n && p[i] >= '0' && p[i] <= '9' && i < 6) number = number * 10 + (p[i++] - '0');
  // The loop above takes six digits at most, so number cannot overflow. A seventh digit is refused
  // here whatever the value: "000012" is 12, but "0000012" is an error.
  if (i == 0 || (i < n && p[i] >= '0' && p[i] <= '9') || number < 1 || number > kCatMaxNumber)
    return fail(err, errSize, "line %d: bad message number (a number from 1 to %d must start the line)", line,
                kCatMaxNumber), -1;
  // NUMBER:NAME names the message for generated headers: a C identifier.
  const char *name = nullptr;
  size_t nameLen = 0;
  if (i < n && p[i] == ':') {
    // Steps over the colon first, so name starts at the first character of the identifier and i
    // goes on counting from there.
    name = p + ++i;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    while (i < n && (letter(p[i]) || (nameLen > 0 && p[i] >= '0' && p[i] <= '9'))) ++i, ++nameLen;
    // The scan stops at the first character that cannot belong to the name, which must then be the
    // tab. A line ending right after the name passes here and is refused by the tab check below.
    if (nameLen == 0 || nameLen > kCatMaxName || (i < n && p[i] != '\t'))
      return fail(err, errSize,
                  "line %d: the name after %ld: is a C identifier of 1 to %d letters, digits and underscores, "
                  "not starting with a digit", line, number, kCatMaxName), -1;
  }
  if (i >= n || p[i] != '\t')
    return fail(err, errSize, "line %d: a tab must follow the message number %ld", line, number), -1;
  const char *text = p + i + 1;
  size_t len = n - i - 1;
  // Zero bytes pad a record and end its text when catDump reads it back, so a NUL inside a text
  // would cut it short.
  if (std::memchr(text, 0, len)) return fail(err, errSize, "line %d: the text holds a NUL byte", line), -1;
  if (len > static_cast<size_t>(kCatMaxText))
    return fail(err, errSize, "line %d: message %ld has %zu characters; at most %d fit", line, number, len,
                kCatMaxText), -1;
  // There is always room: parseSource allocated an entry for each line, and a line adds one at
  // most. An empty text after the tab is kept as a defined message of length 0.
  s->entries[s->count++] = {static_cast<int32_t>(number), line, text, static_cast<uint32_t>(len), name,
                            static_cast<uint32_t>(nameLen)};
  return 0;
}

// Parse the whole source; on success s->entries is sorted and free of duplicates.
int parseSource(const char *src, size_t len, Source *s, char *err, size_t errSize) {
  *s = {};
  // Starts at 1 for a last line without a line end. CRLF counts twice, which only makes the array
  // larger than needed.
  size_t lines = 1;
  for (size_t i = 0; i < len; ++i) lines += src[i] == '\n' || src[i] == '\r';
  s->entries = static_cast<Entry *>(sysAlloc(lines * sizeof(Entry), kSrcDrmsg, __LINE__));
  if (!s->entries) return fail(err, errSize, "out of memory"), -1;
  bool sawCodePage = false;
  int line = 0;
  for (size_t start = 0; start < len;) {
    // A line ends at LF, CRLF or a lone CR (old Mac sources): never folded.
    size_t end = start;
    while (end < len && src[end] != '\n' && src[end] != '\r') ++end;
    size_t n = end - start;
    if (parseLine(s, src + start, n, ++line, &sawCodePage, err, errSize) != 0) return -1;
    // Steps over two bytes for CRLF, so the pair is not counted as an extra blank line. At the end
    // of the source start becomes len + 1, and the loop ends.
    start = end + (end + 1 < len && src[end] == '\r' && src[end + 1] == '\n' ? 2 : 1);
  }
  // The order matters beyond the duplicate check: findEntry searches by halves, catCompile takes
  // the last entry as the highest number, and appendNames writes its records in this order.
  std::qsort(s->entries, static_cast<size_t>(s->count), sizeof(Entry), byNumber);
  // Once sorted, equal numbers are neighbours, so comparing each entry with the one before it
  // finds every duplicate.
  for (int i = 1; i < s->count; ++i)
    if (s->entries[i].number == s->entries[i - 1].number)
      return fail(err, errSize, "line %d: message %d is already defined on line %d", s->entries[i].line,
                  s->entries[i].number, s->entries[i - 1].line), -1;
  return 0;
}

// Appends "NUMBER (line N)" to a list of size bytes that holds *used; cut at its end.
void listNumber(char *list, size_t size, size_t *used, const Entry &e) {
  int n = std::snprintf(list + *used, size - *used, "%s%d (line %d)", *used ? ", " : "", e.number, e.line);
  if (n > 0) *used = std::min(size - 1, *used + static_cast<size_t>(n));
}

// Entries without a name never match, not even each other.
bool sameName(const Entry &a, const Entry &b) {
  return a.name && b.name && a.nameLength == b.nameLength && std::memcmp(a.name, b.name, a.nameLength) == 0;
}

// Every text must be one the formatter can feed by position, and the
// library's own numbers must read their arguments as the library passes them.
int checkLibraryNumbers(const Source &s, char *err, size_t errSize) {
  // The argument signature is worked out for every text, so a malformed one is refused whatever
  // its number. The comparison with what the library passes follows only where msgLibraryArgs
  // gives a list for that number.
  for (int i = 0; i < s.count; ++i) {
    const Entry &e = s.entries[i];
    const char *passed = msgLibraryArgs(e.number);
    char taken[kCatSignatureMax];
    if (int r = catArgSignature(e.text, e.length, taken); r < 0)
      return fail(err, errSize, "line %d: message %d: %s: %.*s", e.line, e.number, catSignatureProblem(r),
                  static_cast<int>(e.length), e.text), -1;
    if (passed && !catArgsFit(taken, passed))
      return fail(err, errSize,
                  "line %d: message %d is one of the library's; it takes the arguments \"%s\" but the library "
                  "passes \"%s\" (s text, i 32-bit number, J 64-bit number, p pointer): %.*s",
                  e.line, e.number, taken, passed, static_cast<int>(e.length), e.text), -1;
  }
  return 0;
}

// A printf spelling ("%5d", "%lu", "%f") prints as it stands: a text says
// what it means in directives, or "%%" for a percent sign.
int checkPrintfSpellings(const Source &s, char *err, size_t errSize) {
  for (int n = 0; n < s.count; ++n) {
    const Entry &e = s.entries[n];
    for (size_t i = 0; i < e.length;) {
      if (e.text[i++] != '%') continue;
      const DirParsed d = dirParse(e.text + i, e.length - i);
      if (const directives::Printf p = directives::printfSpelling(e.text + i, e.length - i);
          p != directives::Printf::none) {
        // Finds how much of the spelling to quote: up to eight flag and length characters, then
        // one more for the conversion letter if the text has one left. strchr would also match a
        // zero byte, but parseLine lets none into a text.
        size_t k = i;
        while (k < e.length && k < i + 8 && (directives::isPrintfFlag(e.text[k]) || std::strchr("$lhzjq", e.text[k])))
          ++k;
        return fail(err, errSize, "line %d: message %d: %%%.*s prints as it stands: %s (%%%% for a percent sign)",
                    e.line, e.number, static_cast<int>(k - i + (k < e.length)), e.text + i,
                    directives::printfAdvice(p)),
               -1;
      }
      // Moves past what dirParse took, and past a note after a real directive, so a percent sign
      // inside either is not read as the start of another directive.
      i += static_cast<size_t>(d.length);
      if (d.kind != kDirNone) i += dirNoteLength(e.text + i, e.length - i);
    }
  }
  return 0;
}

// Binary search, valid only on entries parseSource has sorted. With no entries hi starts at -1 and
// the result is null.
const Entry *findEntry(const Source &s, int32_t number) {
  int lo = 0, hi = s.count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (s.entries[mid].number == number) return &s.entries[mid];
    if (s.entries[mid].number < number) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Continued records a text of len characters takes.
uint32_t continuations(uint32_t len) { return len <= 80 ? 0 : (len - 80 + 74) / 75; }

// Fills a chain from the message's own record onwards. For 200 characters continuations gives (200
// - 80 + 74) / 75 = 2: two records of 75 and a final one with the last 50. nextFree is shared by
// all messages, so each continuation number is handed out once.
void writeRecords(unsigned char *img, const Entry &e, int32_t *nextFree) {
  uint32_t done = 0;
  int32_t k = e.number;
  for (uint32_t c = continuations(e.length); c > 0; --c) {
    unsigned char *rec = img + static_cast<size_t>(k) * kCatRecord;
    int32_t next = (*nextFree)++;
    char six[8];
    std::snprintf(six, sizeof six, "%06d", static_cast<int>(next));
    std::memcpy(rec, six, 6);
    // Six digits and 75 characters fill all 81 bytes, so byte 80 of a continued record is a text
    // character. A text holds neither NUL nor a line end, and that is how a reader tells this
    // record from a final one, whose byte 80 is 0 or a newline.
    std::memcpy(rec + 6, e.text + done, kCatRecordText);
    done += kCatRecordText;
    k = next;
  }
  unsigned char *rec = img + static_cast<size_t>(k) * kCatRecord;
  // At most 80 characters are left here, so byte 80 stays free for the mark. The rest of the
  // record keeps the zeros catCompile put there, which end the text.
  std::memcpy(rec, e.text + done, e.length - done);
  rec[80] = '\n';   // a defined message; a gap keeps byte 80 at 0
}

void emit(CatSink sink, const char *s, size_t n) { sink.write(sink.context, s, n); }
void emitText(CatSink sink, const char *s) { emit(sink, s, std::strlen(s)); }

// Header fields may fill their width with no NUL, so the digits are copied and ended before atol
// reads them. width must be below 16.
int32_t headerNumber(const unsigned char *p, int width) {
  char text[16];
  std::memcpy(text, p, static_cast<size_t>(width));
  text[width] = 0;
  return static_cast<int32_t>(std::atol(text));
}

// The names after every record the texts take, located by the header
// (kCatHdrNames); the image grows by one record a name. False when memory
// ran out (the image is then as it was).
bool appendNames(const Source &s, unsigned char **img, size_t *size) {
  int named = 0;
  for (int i = 0; i < s.count; ++i) named += s.entries[i].name != nullptr;
  if (named == 0) return true;
  // The image is whole records, so its old size gives the number of the first name record. An
  // image of 4 records with two names grows from 324 to 486 bytes, and the header gets "4,2".
  size_t first = *size / kCatRecord, grown = *size + static_cast<size_t>(named) * kCatRecord;
  auto *bigger = static_cast<unsigned char *>(sysAlloc(grown, kSrcDrmsg, __LINE__));
  if (!bigger) return false;
  std::memcpy(bigger, *img, *size);
  std::memset(bigger + *size, 0, grown - *size);
  unsigned char *at = bigger + *size;
  // Name records follow the entries' ascending order, which the binary search in nameOf depends
  // on.
  for (int i = 0; i < s.count; ++i) {
    const Entry &e = s.entries[i];
    if (!e.name) continue;
    std::snprintf(reinterpret_cast<char *>(at), kCatRecord, "%d:%.*s", static_cast<int>(e.number),
                  static_cast<int>(e.nameLength), e.name);  // 5 digits, ":" and 63 letters fit
    at += kCatRecord;
  }
  char where[kCatHdrNamesWidth + 1];
  std::snprintf(where, sizeof where, "%zu,%d", first, named);
  std::memcpy(bigger + kCatHdrNames, where, std::strlen(where));
  // The old image is released only once the new one is complete; from here the caller's pointer
  // and size describe the larger one.
  sysFree(*img, kSrcDrmsg, __LINE__);
  *img = bigger;
  *size = grown;
  return true;
}

// The names a text's notes give its arguments: each a field name, and each
// once (a position read twice may carry its name twice). 0, or -1 with the line.
int checkTextNoteNames(const char *text, size_t len, int line, long number, char *err, size_t errSize) {
  // The names met so far in this one text, with the argument position each was given for.
  struct Named {
    const char *name;
    size_t length;
    int position;
  } named[64];
  int count = 0;
  for (size_t i = 0; i < len;) {
    if (text[i++] != '%') continue;
    DirParsed d = dirParse(text + i, len - i);
    // Without a directive letter there is nothing to step over, and the scan of this text ends.
    if (!d.letter) break;
    i += static_cast<size_t>(d.length);
    if (!dirTakesArgument(d.kind)) continue;
    size_t note = dirNoteLength(text + i, len - i);
    // The length counts both angle brackets, so "<user>" is 6 and the name inside it has 4
    // characters.
    if (note < 2 || text[i + note - 1] != '>') continue;  // none, or left open
    const char *name = text + i + 1;
    size_t n = note - 2;
    i += note;
    if (!dirMeantAsFieldName(name, n)) continue;  // a comment
    if (!dirIsFieldName(name, n))
      return fail(err, errSize,
                  "line %d: message %ld: the note <%.*s> is no field name (a letter, then letters, digits and "
                  "underscores, at most %lu)", line, number, static_cast<int>(n), name, kDirFieldNameMax), -1;
    // The same name may come back only with the same explicit position: "user" twice for position
    // 2 passes, for positions 2 and 3 it fails. A directive without a position (0) is a new
    // argument each time, so a repeated name is always refused there.
    for (int k = 0; k < count; ++k)
      if (named[k].length == n && !std::memcmp(named[k].name, name, n) && (!d.position || named[k].position != d.position))
        return fail(err, errSize, "line %d: message %ld names two arguments %.*s", line, number,
                    static_cast<int>(n), name), -1;
    if (count < 64) named[count++] = {name, n, d.position};
  }
  return 0;
}

// Every text's note names (the compiler and catalog check; a header takes
// a source as it is).
int checkNoteNames(const Source &s, char *err, size_t errSize) {
  for (int i = 0; i < s.count; ++i) {
    const Entry &e = s.entries[i];
    if (checkTextNoteNames(e.text, e.length, e.line, e.number, err, errSize) != 0) return -1;
  }
  return 0;
}

}  // namespace

// Releases an image catCompile made and leaves the structure empty, so no pointer to the freed
// bytes remains in it.
void catImageFree(CatImage *image) {
  sysFree(image->bytes, kSrcDrmsg, __LINE__);
  image->bytes = nullptr;
  image->size = 0;
}

// Checks the source, works out where continuation records go, fills a zeroed image and appends the
// names last. out is emptied first and set only on success, when the caller owns the bytes and
// frees them with catImageFree.
int catCompile(const char *src, size_t len, CatImage *out, char *err, size_t errSize) {
  *out = {};
  Source s;
  // The checks run only on a source that parsed, and the first that fails writes err. The entries
  // exist either way, so they are freed here too.
  if (parseSource(src, len, &s, err, errSize) != 0 || checkLibraryNumbers(s, err, errSize) != 0 ||
      checkPrintfSpellings(s, err, errSize) != 0 || checkNoteNames(s, err, errSize) != 0) {
    sysFree(s.entries, kSrcDrmsg, __LINE__);
    return -1;
  }
  // An empty source gives 0, and the image is then record 0 alone, the header.
  int32_t highest = s.count ? s.entries[s.count - 1].number : 0;
  int64_t chained = 0;
  for (int i = 0; i < s.count; ++i) chained += continuations(s.entries[i].length);
  // A catalog below the applications' numbers keeps its continuation records
  // out of them too: they go above the range when they would reach it.
  int32_t firstContinuation = highest + 1;
  // The last continuation record is firstContinuation + chained - 1, so the test is true as soon
  // as that record would be kMsgAppFirst or above. Without long texts chained is 0 and nothing
  // moves.
  if (highest < kMsgAppFirst && firstContinuation + chained > kMsgAppFirst) firstContinuation = kMsgAppLast + 1;
  // Counts record 0 as well: with highest 10 and three continuation records, they are 11 to 13 and
  // the image has 14 records.
  int64_t records = firstContinuation + chained;
  // Continuation records are numbered like messages and must stay within the same limit; catDump
  // holds the number of the next record in 16 bits.
  if (records - 1 > kCatMaxNumber) {
    fail(err, errSize, "the long texts need continuation records past number %d; number the messages lower",
         kCatMaxNumber);
    sysFree(s.entries, kSrcDrmsg, __LINE__);
    return -1;
  }
  size_t size = static_cast<size_t>(records) * kCatRecord;
  auto *img = static_cast<unsigned char *>(sysAlloc(size, kSrcDrmsg, __LINE__));
  if (!img) {
    fail(err, errSize, "out of memory");
    sysFree(s.entries, kSrcDrmsg, __LINE__);
    return -1;
  }
  // The zeros carry meaning: unused numbers read as gaps, short texts end at the first zero, and
  // header fields left out read as absent.
  std::memset(img, 0, size);
  img[3] = kCatVersion;                       // binary version, big-endian
  // catDump takes this text before the binary number, so it and kCatVersion must give the same
  // version.
  std::memcpy(img + kCatHdrVersionText, "62", 2);
  std::memcpy(img + kCatHdrCodePage, s.codePage, std::strlen(s.codePage));
  // With no messages the field stays zero, which catDump takes as no bound.
  if (highest > 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(highest));   // at most 5 digits
    std::memcpy(img + kCatHdrHighest, text, std::strlen(text));
  }
  int32_t nextFree = firstContinuation;
  for (int i = 0; i < s.count; ++i) writeRecords(img, s.entries[i], &nextFree);
  // This comes after all the texts, since names start at the current end of the image, and before
  // the entries are freed, since it reads them.
  bool named = appendNames(s, &img, &size);
  sysFree(s.entries, kSrcDrmsg, __LINE__);
  if (!named) {
    fail(err, errSize, "out of memory");
    // appendNames leaves the image alone when it fails, so it is still this function's to free.
    sysFree(img, kSrcDrmsg, __LINE__);
    return -1;
  }
  *out = {img, size};
  return 0;
}

// Compares the argument signatures of the messages both sources define and reports every mismatch,
// not just the first. Returns 0 when they agree, -1 when the translation is at fault and -2 when
// the base does not parse. Missing and extra numbers are only counted; they do not change the
// result.
int catCheckTranslation(const char *base, size_t baseLen, const char *tr, size_t trLen, char *err, size_t errSize,
                        CatCheckStats *stats) {
  if (err && errSize) err[0] = 0;
  CatCheckStats counted = {};
  Source b{}, t{};
  char sub[256] = {};
  int r = 0;
  if (parseSource(base, baseLen, &b, sub, sizeof sub) != 0) {
    fail(err, errSize, "%s", sub);
    r = -2;   // the base is at fault, not the translation
  } else if (parseSource(tr, trLen, &t, err, errSize) != 0) {
    r = -1;
  } else {
    size_t used = 0, listed = 0;
    for (int i = 0; i < b.count; ++i) counted.missingCount += findEntry(t, b.entries[i].number) == nullptr;
    for (int i = 0; i < t.count; ++i) {
      const Entry &e = t.entries[i];
      const Entry *be = findEntry(b, e.number);
      if (!be) {
        ++counted.extraCount;
        listNumber(counted.extra, sizeof counted.extra, &listed, e);
        continue;
      }
      // Counted before the signatures are compared, so it means present in both sources, not in
      // agreement.
      ++counted.matched;
      char want[kCatSignatureMax], got[kCatSignatureMax];
      int w = catArgSignature(be->text, be->length, want);
      int g = catArgSignature(e.text, e.length, got);
      // A negative signature is a problem code, so a text that cannot be read is reported even
      // when the other side has the same problem.
      if (g >= 0 && w >= 0 && std::strcmp(want, got) == 0) continue;
      if (r == 0 || used < errSize) {
        // Each report is appended after the last, with a newline between them. With a null err
        // snprintf gets size 0 and writes nothing, but r is still set below.
        int n = std::snprintf(err ? err + used : nullptr, err ? errSize - used : 0,
                              "%sline %d: message %d takes the arguments \"%s\" where the base text (line %d) "
                              "takes \"%s\"%s%s\n  base:        %.*s\n  translation: %.*s",
                              r ? "\n" : "", e.line, e.number, got, be->line, want, g < 0 || w < 0 ? ": " : "",
                              g < 0 ? catSignatureProblem(g) : catSignatureProblem(w), static_cast<int>(be->length),
                              be->text, static_cast<int>(e.length), e.text);
        if (n > 0) used = std::min(errSize ? errSize - 1 : 0, used + static_cast<size_t>(n));
      }
      r = -1;
    }
  }
  sysFree(b.entries, kSrcDrmsg, __LINE__);
  sysFree(t.entries, kSrcDrmsg, __LINE__);
  // Filled in whatever the outcome; the counts are all zero when either source failed to parse.
  if (stats) *stats = counted;
  return r;
}

// Only parses the source, without the checks catCompile makes, so it can describe a source the
// compiler would refuse. On failure info stays zeroed.
int catSourceInfo(const char *src, size_t len, CatSourceInfo *info, char *err, size_t errSize) {
  *info = {};
  Source s;
  int r = parseSource(src, len, &s, err, errSize);
  if (r == 0) {
    info->messages = s.count;
    std::memcpy(info->codePage, s.codePage, sizeof info->codePage);
    info->codePageLine = s.codePageLine;
    size_t listed = 0;
    for (int i = 0; i < s.count; ++i) {
      const Entry &e = s.entries[i];
      // Lists numbers that are neither the library's nor in the applications' range.
      if (!msgLibraryArgs(e.number) && (e.number < kMsgAppFirst || e.number > kMsgAppLast)) {
        ++info->outsideCount;
        listNumber(info->outside, sizeof info->outside, &listed, e);
      }
      if (!msgLibraryArgs(e.number)) continue;
      // Entries are sorted by number, so the first one met is the lowest library number, not the
      // one highest up in the source.
      if (info->libraryNumbers++ == 0) {
        info->firstLibraryNumber = s.entries[i].number;
        info->firstLibraryLine = s.entries[i].line;
      }
    }
  }
  sysFree(s.entries, kSrcDrmsg, __LINE__);
  return r;
}

namespace {

// The name the image's name records (kCatHdrNames) give message n, when it
// is a C identifier of at most kCatMaxName; "" otherwise.
void nameOf(const unsigned char *img, int64_t records, int64_t n, char *out) {
  // Set first, so every early return means no name. out needs kCatMaxName + 1 bytes.
  out[0] = 0;
  char where[kCatHdrNamesWidth + 1] = {};
  std::memcpy(where, img + kCatHdrNames, kCatHdrNamesWidth);
  long first = 0, count = 0;
  // The header comes from a file, so the range is checked before any record is read. Comparing
  // with records - count, rather than adding first and count, keeps large values from overflowing.
  if (std::sscanf(where, "%ld,%ld", &first, &count) != 2 || first <= 0 || count <= 0 || first > records - count)
    return;
  for (long lo = 0, hi = count - 1; lo <= hi;) {
    long mid = lo + (hi - lo) / 2;
    char rec[kCatRecord + 1] = {};
    // The copy has one byte more than a record and that byte stays 0, so strchr and strtol stop
    // even when the record is full.
    std::memcpy(rec, img + (first + mid) * kCatRecord, kCatRecord);
    char *colon = std::strchr(rec, ':');
    long at = std::strtol(rec, nullptr, 10);
    if (!colon) return;
    if (at == n) {
      size_t len = std::strlen(colon + 1);
      // The bytes must form an identifier because the name is printed between the number and the
      // tab, where anything else would give a line parseLine refuses.
      bool ident = len > 0 && len <= static_cast<size_t>(kCatMaxName) && !(colon[1] >= '0' && colon[1] <= '9');
      for (size_t i = 1; ident && i <= len; ++i)
        ident = colon[i] == '_' || (colon[i] >= 'a' && colon[i] <= 'z') || (colon[i] >= 'A' && colon[i] <= 'Z') ||
                (colon[i] >= '0' && colon[i] <= '9');
      if (ident) std::memcpy(out, colon + 1, len + 1);
      return;
    }
    if (at < n) lo = mid + 1;
    else hi = mid - 1;
  }
}

}  // namespace

// Writes an image back as source text, in the form parseLine reads. A damaged message does not
// stop it: err keeps the first problem, the rest are still dumped, and the result is -1.
int catDump(const unsigned char *img, size_t size, CatSink sink, char *err, size_t errSize) {
  if (err && errSize) err[0] = 0;
  int problems = 0;
  if (size < static_cast<size_t>(kCatHeader))
    return fail(err, errSize, "not a message catalog: %zu bytes, shorter than its 55-byte header", size), -1;
  int32_t version = img[kCatHdrVersionText] ? headerNumber(img + kCatHdrVersionText, 5)
                                            : static_cast<int32_t>(readBigEndian32(img));
  if (version != kCatVersion)
    return fail(err, errSize, "not a message catalog of version %d (the header says %d)", kCatVersion,
                static_cast<int>(version)), -1;
  // The division drops an incomplete record at the end. A file with little more than a header has
  // 0 records, and the loops below then do nothing.
  int64_t records = static_cast<int64_t>(size / kCatRecord);
  int32_t highest = img[kCatHdrHighest] ? headerNumber(img + kCatHdrHighest, 8) : 0;
  int64_t last = records - 1;
  // The header's highest number keeps the walk out of the continuation and name records behind it:
  // with 100 records and highest 60, only 1 to 60 are read as messages.
  if (highest > 0 && highest < last) last = highest;
  char codePage[21] = {};
  std::memcpy(codePage, img + kCatHdrCodePage, 20);
  if (codePage[0]) {
    emitText(sink, "codepage\t");
    emitText(sink, codePage);
    emitText(sink, "\n");
  }
  // Records that continue another message are not messages of their own.
  auto *isContinuation = static_cast<unsigned char *>(sysAlloc(static_cast<size_t>(records) + 1, kSrcDrmsg, __LINE__));
  if (!isContinuation) return fail(err, errSize, "out of memory"), -1;
  std::memset(isContinuation, 0, static_cast<size_t>(records) + 1);
  // The first pass only marks continuation records, the second prints. Both are needed because a
  // chain may lead to a lower number, which a single pass would already have printed as a message.
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t n = 1; n <= last; ++n) {
      if (isContinuation[n]) continue;
      char text[kCatMaxText + 1];
      size_t len = 0;
      int64_t k = n;
      const char *problem = nullptr;
      for (int used = 0;; ++used) {
        // The limit also ends a chain that leads back to itself. It holds text to 380 bytes at
        // most: four continued records of 75 and a final one of 80.
        if (used == 5) { problem = "more than five records"; break; }
        // Checked before rec is formed, since k comes from the file and may be negative or too
        // large.
        if (k < 1 || k >= records) { problem = "a continuation record past the end of the file"; break; }
        const unsigned char *rec = img + k * kCatRecord;
        if (rec[80] == 0 || rec[80] == '\n') {
          // A newline in byte 80 marks a defined message even when its text is empty, so that one
          // prints as a number and a tab, while a record of zeros is a gap and prints nothing.
          if (pass == 1 && (rec[80] == '\n' || rec[0])) {
            size_t t = 0;
            while (t < 80 && rec[t] && rec[t] != '\n') ++t;
            std::memcpy(text + len, rec, t);
            len += t;
            char name[kCatMaxName + 1], num[24 + kCatMaxName];
            nameOf(img, records, n, name);
            std::snprintf(num, sizeof num, "%lld%s%s\t", static_cast<long long>(n), *name ? ":" : "", name);
            emitText(sink, num);
            emit(sink, text, len);
            emitText(sink, "\n");
          }
          break;
        }
        int16_t next = catNextRecord(reinterpret_cast<const char *>(rec));
        if (next == 0) { problem = "continuation number 0 (corrupt)"; break; }
        std::memcpy(text + len, rec + 6, kCatRecordText);
        len += kCatRecordText;
        k = next;
        if (pass == 0 && k > 0 && k < records) isContinuation[k] = 1;
      }
      if (problem && pass == 1) {
        // Problems are reported in the second pass only, so each appears once. The line written to
        // the sink starts with #, which parseLine skips, so the dump can still be parsed.
        if (problems++ == 0) fail(err, errSize, "message %lld: %s", static_cast<long long>(n), problem);
        char line[96];
        std::snprintf(line, sizeof line, "# message %lld cannot be read: %s\n", static_cast<long long>(n), problem);
        emitText(sink, line);
      }
    }
  }
  sysFree(isContinuation, kSrcDrmsg, __LINE__);
  return problems ? -1 : 0;
}

int catToMc(const char *src, size_t len, CatSink sink, char *err, size_t errSize) {
  Source s;
  if (parseSource(src, len, &s, err, errSize) != 0) {
    sysFree(s.entries, kSrcDrmsg, __LINE__);
    return -1;
  }
  // An event carries the formatted text as its first string, so every entry
  // is that string ("%1", "%0" keeping the line break off). Every number a
  // catalog can hold has one, and 0 for literal messages, so the viewer shows
  // the text of any application's events; the catalog's templates stay as
  // comments.
  emitText(sink, "; The message table of the kvxlog event source: for every event identifier (0 for a\n"
                 "; literal message, 1-32767 for catalog numbers) the event's own text, insertion string 1.\n"
                 "; Generated by kvxlog catalog mc; edit the catalog source instead.\n"
                 "LanguageNames=(English=0x409:MSG00409)\n\n");
  int next = 0;
  // Walks every identifier while next moves through the sorted entries beside it, so each template
  // comes out as a comment just above its own identifier. Numbers the catalog lacks get an entry
  // too.
  for (int32_t id = 0; id <= kCatMaxNumber; ++id) {
    for (; next < s.count && s.entries[next].number == id; ++next) {
      emitText(sink, "; ");
      for (uint32_t i = 0; i < s.entries[next].length; ++i) {
        char c = s.entries[next].text[i];
        emit(sink, c == '\r' || c == '\n' ? " " : &c, 1);
      }
      emitText(sink, "\n");
    }
    char entry[64];
    // The doubled percent signs come out as "%1%0", and the line with a single dot ends the entry.
    // The longest entry, for a five-digit number, is 41 characters.
    std::snprintf(entry, sizeof entry, "MessageId=%d\nLanguage=English\n%%1%%0\n.\n\n", static_cast<int>(id));
    emitText(sink, entry);
  }
  sysFree(s.entries, kSrcDrmsg, __LINE__);
  return 0;
}

// Calls each for every message in ascending number. The names are compared first, so a source with
// a repeated name is refused before any call. The text and name passed point into src and are not
// NUL-terminated.
int catListMessages(const char *src, size_t len, void (*each)(void *context, const CatMessage &m), void *context,
                    char *err, size_t errSize) {
  Source s;
  if (parseSource(src, len, &s, err, errSize) != 0) {
    sysFree(s.entries, kSrcDrmsg, __LINE__);
    return -1;
  }
  // One name, one message: the names become identifiers side by side.
  for (int i = 0; i < s.count; ++i)
    for (int j = 0; j < i; ++j)
      if (sameName(s.entries[i], s.entries[j])) {
        const Entry &a = s.entries[j].line < s.entries[i].line ? s.entries[j] : s.entries[i];
        const Entry &b = &a == &s.entries[j] ? s.entries[i] : s.entries[j];
        fail(err, errSize, "line %d: the name %.*s is already message %d's (line %d)", b.line,
             static_cast<int>(b.nameLength), b.name, a.number, a.line);
        sysFree(s.entries, kSrcDrmsg, __LINE__);
        return -1;
      }
  for (int i = 0; i < s.count; ++i) {
    const Entry &e = s.entries[i];
    each(context, {e.number, e.text, e.length, e.name, e.nameLength});
  }
  sysFree(s.entries, kSrcDrmsg, __LINE__);
  return 0;
}

}  // namespace kvx
