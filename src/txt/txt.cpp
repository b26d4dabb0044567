// Text utilities. Exact counts matter: callers test a copy's result against
// a field's width, and the no-case comparison has four distinct results.
#include "txt/txt.h"

#include <cstring>

namespace kvx {

namespace {
// Latin-1 capitals sit 0x20 below their small letters, so 0xE9 becomes 0xC9. 0xF7 is the division
// sign and stays as it is. 0xFF has no capital in that set and folds to a plain Y, so it equals
// both 'y' and 'Y' in the no-case comparisons.
constexpr unsigned char upperOf(int c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  if (c == 0xFF) return 0x59;
  return static_cast<unsigned char>(c);
}
struct UpperTable {
  unsigned char t[256];
  constexpr UpperTable() : t() {
    for (int c = 0; c < 256; ++c) t[c] = upperOf(c);
  }
};
constexpr UpperTable kTable;
inline unsigned char up(char c) { return kUpperTable[static_cast<unsigned char>(c)]; }
inline unsigned char u8(char c) { return static_cast<unsigned char>(c); }
}  // namespace

// Each R(i) spells out eight entries, and 32 of them fill the 256. Being a compile-time constant,
// the map is usable from code that runs during static initialisation.
constinit const unsigned char kUpperTable[256] = {
#define R(i) kTable.t[i], kTable.t[i + 1], kTable.t[i + 2], kTable.t[i + 3], \
             kTable.t[i + 4], kTable.t[i + 5], kTable.t[i + 6], kTable.t[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),
    R(64),  R(72),  R(80),  R(88),  R(96),  R(104), R(112), R(120),
    R(128), R(136), R(144), R(152), R(160), R(168), R(176), R(184),
    R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

int txtLength(const char *s) { return static_cast<int>(std::strlen(s)); }

char *txtEnd(const char *s) { return const_cast<char *>(s) + txtLength(s); }

// The result points at the terminator, so passing it as the next dst appends to the text.
char *txtCopyEnd(char *dst, const char *src) {
  while ((*dst = *src++) != 0) ++dst;
  return dst;
}

// The runtime's string functions: the hot path copies every message through here.
int txtCopyN(char *dst, const char *src, uint32_t n) {
  // The scan stops at n, so src needs no terminator within its first n bytes.
  size_t len = strnlen(src, n);
  // memmove keeps the copy right when src and dst overlap.
  std::memmove(dst, src, len);
  dst[len] = 0;
  return static_cast<int>(len);
}

// Neither terminates nor pads: bytes of dst beyond the copied text keep their old values.
void txtCopyNoTerm(char *dst, const char *src, uint32_t n) {
  for (uint32_t i = 0; i < n && src[i]; ++i) dst[i] = src[i];
}

// With n zero or negative nothing is copied, but the terminator is still written, so dst needs
// room for one byte.
int txtCopyUpper(char *dst, const char *src, int n) {
  int i = 0;
  for (; i < n && src[i]; ++i) dst[i] = static_cast<char>(up(src[i]));
  dst[i] = 0;
  return i;
}

int txtCompare(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (u8(*a) != u8(*b)) return u8(*a) < u8(*b) ? -1 : 1;
    if (!*a) return 0;
  }
}

int txtCompareN(const char *a, const char *b, int n) {
  for (int i = 0; i < n; ++i) {
    if (u8(a[i]) != u8(b[i])) return u8(a[i]) > u8(b[i]) ? 1 : -1;
    if (!a[i]) return 0;
  }
  return 0;
}

int txtCompareNoCaseN(const char *a, const char *b, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned char x = up(a[i]), y = up(b[i]);
    if (x != y) return x > y ? 1 : -1;
    if (!x) return 0;
  }
  return 0;
}

int txtCompareNoCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = up(*a), y = up(*b);
    if (x != y) {
      if (!*a || x < y) return *b ? 1 : 3;  // a ended, or sorts before
      // Here a sorts after b or b has ended: "b" against "A" gives 2, "abc" against "AB" gives 3.
      // No result is negative, so the sign says nothing about order.
      return *b ? 2 : 3;
    }
    if (!*a) return 0;
  }
}

int txtCompareNoCase2(const char *a, const char *b) { return txtCompareNoCase(a, b); }

char *txtFindChar(const char *s, unsigned char c) {
  if (c == 0) return nullptr;
  for (; *s; ++s)
    if (u8(*s) == c) return const_cast<char *>(s);
  return nullptr;
}

// With set "=," and s "ab,c" the answer is 3.
int txtFindAny(const char *set, const char *s) {
  for (int i = 0; s[i]; ++i)
    if (txtFindChar(set, u8(s[i]))) return i + 1;
  return 0;
}

int32_t txtToInt(const char *s, int n) {
  int i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) ++i;
  // Blanks alone, or n of zero or less, give 0 before s[i] could be read beyond the n characters.
  if (i >= n) return 0;
  bool negative = false;
  // Either sign is stepped over, but only '-' sets the flag.
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  uint32_t value = 0;
  // Unsigned arithmetic wraps instead of overflowing: "4294967297" with n = 10 yields 1.
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// A count of zero or less returns start unchanged. Passing one block's result as the next start
// continues the sum across blocks.
uint16_t crc16(uint16_t start, const void *data, int16_t count) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint16_t crc = start;
  for (int i = 0; i < count; ++i) {
    crc ^= p[i];
    // Bits leave at the low end, eight per byte: from start 0, the single byte 0x01 gives 0xC0C1.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void memZero(void *p, uint32_t n) {
  unsigned char *q = static_cast<unsigned char *>(p);
  for (uint32_t i = 0; i < n; ++i) q[i] = 0;
}

uint32_t readBigEndian32(const void *p) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  // Reading byte by byte works at any alignment and on either host byte order; 00 00 01 02 gives
  // 258. Widening first keeps the shift by 24 out of signed int.
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace kvx
