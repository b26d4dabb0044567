// Code-page conversion, as the rest of the library and the tool see it: open
// a conversion between two named code pages (one step or two), convert a
// byte string with it, and check that input is well formed in its code page.
// A null handle means the text is copied unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cc/mapfile.h"   // the map's file layout and the conversion kinds, shared with the map writer

namespace kvx {

struct Conversion;       // opaque: the handle given out by ccOpenConversion
struct CodePageRecord;   // a code page's attributes (cc_kinds.h)

// ccConvert results.
enum : int16_t {
  kCcOk = 0, kCcReplaced = -2, kCcTwoStepFailed = 1, kCcInvalid = 3, kCcTooSmall = 4, kCcSurrogate = 6,
};

// ccOpenConversion flags.
enum : uint32_t {
  kCcOpenDefault = 0,
  kCcOpenAvailableOnly = 0x1,   // a table pair the map marks unavailable is refused (6050)
  kCcOpenQuiet = 0x2,           // no message when the pair cannot be had
};

// Opens (or finds cached) the conversion; 0 with *handleOut, else 1.
int ccOpenConversion(const char *fromName, const char *toName, uint32_t flags, Conversion **handleOut);
// Converts srcLen bytes into dst, which holds dstSize units of the
// destination (ccUnitSize bytes each); *outLen gets the bytes written.
int16_t ccConvert(void *dst, uint32_t dstSize, const void *src, uint32_t srcLen, Conversion *handle,
                  uint32_t *outLen);
uint32_t ccUnitSize(const Conversion *handle);   // bytes in one unit of the destination; 1 for null
// The longest result of n input bytes, below cap.
uint32_t ccMaxConvertedSize(uint32_t n, Conversion *handle, uint32_t cap);
// Whether the handle is EUC-JP to or from UTF-8 through Shift-JIS, whose
// ASCII bytes ccConvert copies (EUC-JP's one-byte half is ASCII); such a
// handle must be run whole, not as its steps.
bool ccIsEucAsciiPair(Conversion *handle);
// A two-step conversion's two handles (2), or the handle itself (1), in steps[].
int ccConversionSteps(Conversion *handle, Conversion *steps[2]);
// A conversion as the steps to run one after another: the map's own, or, for
// a pair the map does not join, the source to UTF-8 and UTF-8 to the target.
// A two-step handle is given as its two steps, so that a replacement in its
// first step is seen (an EUC-JP pair through Shift-JIS stays whole, see
// ccIsEucAsciiPair); a null step copies. 0 with *out, else 1 (flags as
// ccOpenConversion's).
inline constexpr int kCcStepsMax = 8;
struct CcSteps {
  Conversion *step[kCcStepsMax];
  int count;
};
int ccOpenSteps(const char *fromName, const char *toName, uint32_t flags, CcSteps *out);
// The label of a conversion kind as the map dump shows it, "?" for one no map holds.
const char *ccKindLabel(uint32_t kind);

// The process code page: whether it is multi-byte, and how many trailing bytes
// each lead byte announces (0 for a single-byte character).
bool ccProcessIsMultiByte();
int ccTrailBytes(unsigned char lead);

// The well-formed UTF-8 sequence at s (n >= 1 bytes left): its length 1..4;
// 0 when it is not one (overlong, a surrogate, beyond U+10FFFF, a bad byte);
// -1 when what is there starts one that the end cuts short.
int ccUtf8Length(const uint8_t *s, size_t n);

// Input checks by the rules of the source code page. ccInputForm reads the
// map's attributes for a multi-byte code page (name upper-cased); ccCheckInput
// gives the offset of the first byte that does not start a well-formed
// character, or kCcAllValid, with what is wrong in *why (kCcIncomplete for a
// character the end of the input cuts short).
struct CcInputForm {
  enum Kind { Utf8, Utf16, Utf32, ShiftJis, EucJis, MultiByte, SingleByte } kind = SingleByte;
  bool big = false;
  const CodePageRecord *attrs = nullptr;
};
inline constexpr size_t kCcAllValid = static_cast<size_t>(-1);
extern const char kCcIncomplete[];
CcInputForm ccInputForm(const char *upperName);
size_t ccCheckInput(const CcInputForm &form, const uint8_t *s, size_t n, const char **why);

void ccResetForTests();   // tests only: caches and map as at load

}  // namespace kvx
