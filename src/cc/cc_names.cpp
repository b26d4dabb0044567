// Code page name spellings and the built-in conversions (see cc_names.h). The
// built-in handles live in static storage laid out like engine handles (the
// kind word just before the data), so they outlive every pool.
#include "cc/cc_names.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cc/cc_kinds.h"
#include "cc/cc_tables.h"
#include "txt/txt.h"

namespace kvx {
namespace {

struct Alias {
  const char *spelling;   // upper-cased, without "-" "_" "." and spaces
  const char *name;
};
constexpr Alias kAliases[] = {
    {"UTF8", "UTF-8"},        {"LATIN1", "ISO8859-1"}, {"L1", "ISO8859-1"},     {"SJIS", "SHIFT-JIS"},
    {"SHIFTJIS", "SHIFT-JIS"}, {"CP932", "SHIFT-JIS"}, {"WINDOWS31J", "SHIFT-JIS"}, {"MSKANJI", "SHIFT-JIS"},
    {"EUCJP", "EUCJIS"},      {"UJIS", "EUCJIS"},      {"BIG5", "BIG-5"},       {"EUCKR", "KSC5601"},
    {"GBK", "CP936"},         {"KOI8R", "KOI8-R"},     {"KOI8U", "KOI8-U"},     {"TIS620", "TIS-620"},
};

// name upper-cased without separators, for matching spellings.
void squeeze(const char *name, char *out) {
  int o = 0;
  for (const char *p = name; *p && o < kCcNameSize - 1; ++p) {
    char c = *p;
    if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
    out[o++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[o] = 0;
}

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Handle storage: the kind word in the four bytes before the data.
struct alignas(16) SbcsHandle {
  uint32_t pad[3];
  uint32_t kindWord;
  SbcsToUtf8Data data;
};
struct alignas(16) TableHandle {
  uint32_t pad[3];
  uint32_t kindWord;
  uint8_t table[256];
};
static_assert(offsetof(SbcsHandle, data) == offsetof(SbcsHandle, kindWord) + 4);
static_assert(offsetof(TableHandle, table) == offsetof(TableHandle, kindWord) + 4);

// Both tables are fixed, so they are built by the compiler and never written:
// the engine only reads a handle's table.
constexpr SbcsHandle makeLatin1ToUtf8() {
  SbcsHandle h{};
  for (int b = 0; b < 256; ++b) {
    uint8_t *slot = h.data.slots[b];
    if (b < 0x80) {
      slot[0] = static_cast<uint8_t>(b);
      h.data.lengths[b] = 1;
    } else {
      slot[0] = static_cast<uint8_t>(0xC0 | b >> 6);
      slot[1] = static_cast<uint8_t>(0x80 | (b & 0x3F));
      h.data.lengths[b] = 2;
    }
  }
  h.data.asciiSame = true;
  h.kindWord = mapfile::kKindSbcsToUtf8;
  return h;
}

constexpr TableHandle makeLatin1To1252() {
  TableHandle h{};
  for (int b = 0; b < 256; ++b) h.table[b] = (b >= 0x80 && b < 0xA0) ? '?' : static_cast<uint8_t>(b);
  h.kindWord = mapfile::kKindTable;
  return h;
}

constexpr SbcsHandle kLatin1ToUtf8 = makeLatin1ToUtf8();
constexpr TableHandle kLatin1To1252 = makeLatin1To1252();

Conversion *latin1ToUtf8() {
  return reinterpret_cast<Conversion *>(const_cast<SbcsToUtf8Data *>(&kLatin1ToUtf8.data));
}

Conversion *latin1To1252() { return reinterpret_cast<Conversion *>(const_cast<uint8_t *>(kLatin1To1252.table)); }

}  // namespace

bool ccCanonicalName(const char *name, char *out) {
  out[0] = 0;
  if (!name || !*name || txtLength(name) > kCcNameMax) return false;
  char sq[kCcNameSize];
  squeeze(name, sq);
  for (const Alias &a : kAliases)
    if (std::strcmp(sq, a.spelling) == 0) return txtCopyN(out, a.name, kCcNameMax), true;
  // ISO-8859-15, ISO_8859-15, ISO885915 -> ISO8859-15; WINDOWS-1252 -> CP1252.
  if (startsWith(sq, "ISO8859") && sq[7] >= '1' && sq[7] <= '9') {
    std::snprintf(out, kCcNameSize, "ISO8859-%s", sq + 7);
    return true;
  }
  if (startsWith(sq, "WINDOWS") && sq[7] >= '0' && sq[7] <= '9') {
    std::snprintf(out, kCcNameSize, "CP%s", sq + 7);
    return true;
  }
  ccUpperName(out, name);
  return true;
}

void ccNameOfCodePageNumber(uint32_t n, char *out) {
  switch (n) {
    case 65001: txtCopyN(out, "UTF-8", kCcNameMax); return;
    case 932: txtCopyN(out, "SHIFT-JIS", kCcNameMax); return;
    case 20932: case 51932: txtCopyN(out, "EUCJIS", kCcNameMax); return;
    case 20866: txtCopyN(out, "KOI8-R", kCcNameMax); return;
    case 21866: txtCopyN(out, "KOI8-U", kCcNameMax); return;
    case 874: txtCopyN(out, "TIS-620", kCcNameMax); return;
    default: break;
  }
  if (n >= 28591 && n <= 28606) std::snprintf(out, kCcNameSize, "ISO8859-%u", static_cast<unsigned>(n - 28590));
  else if (n < 1000) std::snprintf(out, kCcNameSize, "IBM%u", static_cast<unsigned>(n));
  else std::snprintf(out, kCcNameSize, "CP%u", static_cast<unsigned>(n));
}

bool ccOpenBuiltin(const char *from, const char *to, Conversion **handleOut) {
  char f[kCcNameSize], t[kCcNameSize];
  if (!ccUpperName(f, from) || !ccUpperName(t, to)) return false;
  if (std::strcmp(f, t) == 0 || std::strcmp(f, "UNDEFINED") == 0 || std::strcmp(t, "UNDEFINED") == 0) {
    *handleOut = nullptr;
    return true;
  }
  if (std::strcmp(f, "ISO8859-1") != 0) return false;
  if (std::strcmp(t, "UTF-8") == 0) return *handleOut = latin1ToUtf8(), true;
  if (std::strcmp(t, "CP1252") == 0) return *handleOut = latin1To1252(), true;
  return false;
}

bool ccIsBytePage(const char *name) {
  // Spelled any way: "UTF-32LE", "utf_16", "UCS-2", and the Windows numbers of UTF-16 and UTF-32.
  char squeezed[kCcNameSize] = {};
  int n = 0;
  for (const char *p = name; *p && n < kCcNameSize - 1; ++p)
    if (*p != '-' && *p != '_') squeezed[n++] = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  static const char *const kWide[] = {"UTF16", "UTF32", "UCS2", "UCS4", "UNICODE", "CP1200", "CP1201", "CP12000", "CP12001"};
  for (const char *w : kWide)
    if (startsWith(squeezed, w) && (std::strncmp(w, "CP", 2) != 0 || squeezed[std::strlen(w)] == 0)) return false;
  return true;
}

}  // namespace kvx
