// Input checks by the source code page's rules: the one UTF-8 sequence
// check the library and the tool share, UTF-16 and UTF-32 units, the two
// Japanese code pages, and a multi-byte code page by its attribute record.
// Every check reads only the n bytes it is given.
#include <cstring>

#include "cc/cc.h"
#include "cc/cc_kinds.h"
#include "cc/cc_map.h"

namespace kvx {

const char kCcIncomplete[] = "incomplete character at the end of the input";

int ccUtf8Length(const uint8_t *s, size_t n) {
  uint8_t c = s[0];
  if (c < 0x80) return 1;
  int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (!len) return 0;
  uint32_t v = c & (0x7Fu >> len);
  for (int k = 1; k < len; ++k) {
    if (static_cast<size_t>(k) >= n) return -1;
    if ((s[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[k] & 0x3F);
  }
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return len;
}

namespace {

size_t checkUtf8(const uint8_t *s, size_t n, const char **why) {
  for (size_t i = 0; i < n;) {
    int len = ccUtf8Length(s + i, n - i);
    if (len <= 0) {
      *why = len < 0 ? kCcIncomplete : "invalid UTF-8 sequence";
      return i;
    }
    i += static_cast<size_t>(len);
  }
  return kCcAllValid;
}

uint32_t unitAt(const uint8_t *p, int size, bool big) {
  uint32_t v = 0;
  for (int k = 0; k < size; ++k) v |= static_cast<uint32_t>(p[big ? size - 1 - k : k]) << (8 * k);
  return v;
}

size_t checkUtf16(const uint8_t *s, size_t n, bool big, const char **why) {
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = unitAt(s + i, 2, big);
    if (u >= 0xDC00 && u <= 0xDFFF) {
      *why = "unpaired surrogate";
      return i;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      uint32_t lo = i + 3 < n ? unitAt(s + i + 2, 2, big) : 0;
      if (lo < 0xDC00 || lo > 0xDFFF) {
        *why = i + 3 < n ? "unpaired surrogate" : kCcIncomplete;
        return i;
      }
      i += 2;
    }
  }
  if (n % 2) {
    *why = kCcIncomplete;
    return n - 1;
  }
  return kCcAllValid;
}

size_t checkUtf32(const uint8_t *s, size_t n, bool big, const char **why) {
  for (size_t i = 0; i + 3 < n; i += 4) {
    uint32_t v = unitAt(s + i, 4, big);
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      *why = "not a Unicode scalar value";
      return i;
    }
  }
  if (n % 4) {
    *why = kCcIncomplete;
    return n - n % 4;
  }
  return kCcAllValid;
}

// A multi-byte code page's characters as its attribute record has them: a
// lead byte announces its trailing bytes. A lead before a byte that may not
// trail it is no error: the converter replaces the lead alone and reads that
// byte afresh. A lead the input ends in is a cut character.
size_t checkMultiByte(const CodePageRecord &r, const uint8_t *s, size_t n, const char **why) {
  for (size_t i = 0; i < n;) {
    int trail = s[i] < r.count ? r.lengths[s[i]] & 7 : 0;
    for (int k = 1; k <= trail; ++k) {
      if (i + k >= n) {
        *why = kCcIncomplete;
        return i;
      }
      if (s[i + k] >= r.count || !r.trails[s[i + k]]) trail = 0;  // the lead alone: replaced, the byte read afresh
    }
    i += 1 + static_cast<size_t>(trail);
  }
  return kCcAllValid;
}

// The Japanese code pages by their own rules: their converters to each other
// work the codes out arithmetically. Shift-JIS: ASCII, katakana A1-DF, or a
// lead 81-9F/E0-EF with a trail 40-7E/80-FC. EUC-JP: ASCII, the C1 controls
// 80-8D and 90-9F, 8E with katakana, two bytes A1-FE; a three-byte 8F
// character has no Shift-JIS code, so no conversion of the map carries it. A
// lead before a byte that cannot trail it is replaced alone by the converters,
// and that byte read afresh; a lead the input ends in is a cut character.
size_t checkShiftJis(const uint8_t *s, size_t n, const char **why) {
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      ++i;
      continue;
    }
    *why = "invalid Shift-JIS sequence";
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF))) return i;
    if (i + 1 >= n) {
      *why = kCcIncomplete;
      return i;
    }
    uint8_t t = s[i + 1];
    i += t < 0x40 || t == 0x7F || t > 0xFC ? 1 : 2;
  }
  return kCcAllValid;
}

size_t checkEucJis(const uint8_t *s, size_t n, const char **why) {
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto trail = [](uint8_t b) { return b >= 0xA1 && b <= 0xFE; };
    if (c <= 0x9F && c != 0x8E && c != 0x8F) {  // a C1 control
      ++i;
      continue;
    }
    *why = "invalid EUC-JP sequence";
    size_t len = c == 0x8F ? 3 : 2;
    if (c != 0x8E && c != 0x8F && !trail(c)) return i;
    bool alone = false;  // a byte that cannot trail the lead follows it
    for (size_t k = 1; k < len && !alone; ++k) {
      if (i + k >= n) {
        *why = kCcIncomplete;
        return i;
      }
      alone = c == 0x8E && k == 1 ? s[i + k] > 0xDF || s[i + k] < 0xA1 : !trail(s[i + k]);
    }
    if (!alone && c == 0x8F) {
      *why = "three-byte EUC-JP character (no conversion of the map carries one)";
      return i;
    }
    i += alone ? 1 : len;
  }
  return kCcAllValid;
}

bool startsWith(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

bool hostIsBig() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t *>(&one) == 0;
}

}  // namespace

CcInputForm ccInputForm(const char *from) {
  CcInputForm f;
  f.big = startsWith(from, "UTF-16BE") || startsWith(from, "UTF-32BE") ||
          (hostIsBig() && !startsWith(from, "UTF-16LE") && !startsWith(from, "UTF-32LE"));
  if (!std::strcmp(from, "UTF-8")) f.kind = CcInputForm::Utf8;
  else if (startsWith(from, "UTF-16") || !std::strcmp(from, "UCS2")) f.kind = CcInputForm::Utf16;
  else if (startsWith(from, "UTF-32")) f.kind = CcInputForm::Utf32;
  else if (!std::strcmp(from, "SHIFT-JIS")) f.kind = CcInputForm::ShiftJis;
  else if (!std::strcmp(from, "EUCJIS")) f.kind = CcInputForm::EucJis;
  if (f.kind != CcInputForm::SingleByte || std::strlen(from) > static_cast<size_t>(kCcNameMax)) return f;
  // A code page the map gives attributes for; without them every byte stands alone.
  ccMapEnsureLoaded();
  CodePageRecord *r = nullptr;
  if (ccMapFind(mapfile::kTypeAttributes, ccAttrHash(from), from, "") && ccLoadAttributes(from, &r) == 0 && r &&
      (r->flags & mapfile::kAttrMultiByte)) {
    f.kind = CcInputForm::MultiByte;
    f.attrs = r;
  }
  return f;
}

size_t ccCheckInput(const CcInputForm &f, const uint8_t *s, size_t n, const char **why) {
  switch (f.kind) {
    case CcInputForm::Utf8: return checkUtf8(s, n, why);
    case CcInputForm::Utf16: return checkUtf16(s, n, f.big, why);
    case CcInputForm::Utf32: return checkUtf32(s, n, f.big, why);
    case CcInputForm::ShiftJis: return checkShiftJis(s, n, why);
    case CcInputForm::EucJis: return checkEucJis(s, n, why);
    case CcInputForm::MultiByte: return checkMultiByte(*f.attrs, s, n, why);
    default: return kCcAllValid;
  }
}

}  // namespace kvx
