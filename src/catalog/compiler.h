// The message compiler: catalog source text (NUMBER<TAB>TEXT or
// NUMBER:NAME<TAB>TEXT lines, "#" comments, a codepage<TAB>NAME line) to the binary catalog the reader reads,
// a catalog back to source, and source to a message-compiler (.mc) file for
// the Windows message DLL. Bad input is refused with the line it stands on;
// nothing here writes a file: output goes to the caller's buffer or sink.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvx {

constexpr int kCatMaxNumber = 32767;   // every record number must fit 16 bits, signed
constexpr int kCatMaxName = 63;        // a message's NAME: a C identifier

// A compiled catalog: bytes from sysAlloc, freed with catImageFree.
struct CatImage {
  unsigned char *bytes;
  size_t size;
};
void catImageFree(CatImage *image);

// Where text output goes.
struct CatSink {
  void (*write)(void *context, const char *data, size_t n);
  void *context;
};

// Each returns 0, or -1 with a one-line reason in err ("line 7: ...").
int catCompile(const char *src, size_t len, CatImage *out, char *err, size_t errSize);
int catDump(const unsigned char *image, size_t size, CatSink sink, char *err, size_t errSize);
// Holds a translation to its base: each message both define must take the
// same arguments by class and position (s, i, p, J, k as the formatter reads
// them; "%2$s %1$i" takes what "%i %s" takes), and no text may use positions
// it cannot be fed by (mixed, a gap, one position as two classes). On a
// mismatch err gets one entry per message: its number and both texts; -2
// when the base itself does not parse (err says why, of the base).
// stats, when given, counts the numbers both define, those only the
// translation defines (listed in stats->extra, "20007 (line 9), ..."), and
// those only the base defines.
struct CatCheckStats {
  int matched;
  int extraCount;
  int missingCount;
  char extra[512];
};
int catCheckTranslation(const char *base, size_t baseLen, const char *translation, size_t translationLen,
                        char *err, size_t errSize, CatCheckStats *stats = nullptr);

// What a source holds, for the compiler's report and its warnings: the
// messages, the code page line (empty and line 0 when none), and the first
// of the library's own numbers it defines (0 when none) with their count,
// and the other numbers outside the applications' 20000-29999
// ("5000 (line 3), ...").
struct CatSourceInfo {
  int messages;
  int outsideCount;
  char outside[256];
  char codePage[21];
  int codePageLine;
  int libraryNumbers;
  int firstLibraryNumber;
  int firstLibraryLine;
};
int catSourceInfo(const char *src, size_t len, CatSourceInfo *info, char *err, size_t errSize);
int catToMc(const char *src, size_t len, CatSink sink, char *err, size_t errSize);

// Every message of a source, by number, with its name when the line gave one.
// Names must differ. The pointers point into src.
struct CatMessage {
  int32_t number;
  const char *text;
  uint32_t length;
  const char *name;  // null for a line without NUMBER:NAME
  uint32_t nameLength;
};
int catListMessages(const char *src, size_t len, void (*each)(void *context, const CatMessage &m), void *context,
                    char *err, size_t errSize);

}  // namespace kvx
