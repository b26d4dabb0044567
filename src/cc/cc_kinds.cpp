// Code page names, keys and hashes, the kind word of a handle, the record kind
// code table and the built-in attribute record of the process code page.
// Every name goes through the upper-case table before it is compared.
#include "cc/cc_kinds.h"
#include "cc/cc_state.h"

#include <cstring>

#include "mem/pool.h"
#include "txt/txt.h"

namespace kvx {

extern const CodePageRecord kCcBuiltinRecord = {256, 0, {}, {}, {}, false, {}, 0, nullptr};

namespace {
// Pointer-sized header in front of handle data, so that data holding pointers
// stays aligned on 64-bit; the kind word takes its last four bytes.
constexpr uint32_t kHandleHeader = sizeof(void *);
}  // namespace

bool ccProcessIsMultiByte() { return (g_cc.processCodePage->flags & mapfile::kAttrMultiByte) != 0; }
int ccTrailBytes(unsigned char lead) { return g_cc.processCodePage->lengths[lead] & 7; }

bool ccUpperName(char *out, const char *name) {
  if (txtLength(name) > kCcNameMax) {
    out[0] = 0;
    return false;
  }
  txtCopyUpper(out, name, kCcNameMax);
  return true;
}

bool ccNameIs(const char *field, const char *upper) { return std::strncmp(field, upper, kCcNameMax) == 0; }

void ccFieldText(char *out, const char *field) {
  std::memcpy(out, field, kCcNameMax);
  out[kCcNameMax] = 0;
}

static uint16_t keyHash(const char *a, char sep, const char *b) {
  char key[kCcKeyMax + 1];
  int n = txtLength(a);
  std::memcpy(key, a, static_cast<size_t>(n));
  key[n++] = sep;
  int m = txtLength(b);
  std::memcpy(key + n, b, static_cast<size_t>(m));
  return crc16(0, key, static_cast<int16_t>(n + m));
}

uint16_t ccPairHash(const char *fromUpper, const char *toUpper) {
  return keyHash(fromUpper, mapfile::kPairSeparator, toUpper);
}
uint16_t ccAttrHash(const char *upper) { return keyHash(upper, mapfile::kAttrSeparator, ""); }

bool ccIsUnicodeForm(const char *name) {
  static const char *const forms[] = {"UTF-8", "UCS2", "UTF-16", "UTF-32"};
  for (const char *f : forms)
    if (txtCompareNoCaseN(name, f, txtLength(f)) == 0) return true;
  return false;
}

uint32_t ccKindWord(const Conversion *handle) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char *>(handle) - 4, 4);
  return w;
}

uint16_t ccConversionKind(const Conversion *handle) {
  if (!handle) return mapfile::kKindNone;
  uint32_t w = ccKindWord(handle);
  if (w >= mapfile::kTableKindFloor) return mapfile::kKindTable;
  return static_cast<uint16_t>(ccMaskKind(w));
}

uint32_t ccRecordKindWord(uint32_t kind) {
  if (kind >= mapfile::kRecordCodeFirst && kind <= mapfile::kRecordCodeLast)
    return mapfile::kRecordCodeWords[kind - mapfile::kRecordCodeFirst];
  return kind;   // 128 and the codes without a translation stay as they are
}

void *ccAlloc(uint32_t size, const char *src, int line) {
#if UINTPTR_MAX > 0xFFFFFFFF
  // The pool promises eight-byte pieces; round up in case a piece is only
  // four-aligned (never needed on 32-bit, where pointers are four bytes).
  auto *p = static_cast<unsigned char *>(poolAllocQuiet(kGlobalPool, size + 4, src, line));
  if (!p) return nullptr;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + ((8 - (a & 7)) & 7);
#else
  return poolAllocQuiet(kGlobalPool, size, src, line);
#endif
}

Conversion *ccNewHandle(uint32_t kindWord, uint32_t size, const char *src, int line) {
  auto *p = static_cast<unsigned char *>(ccAlloc(kHandleHeader + size, src, line));
  if (!p) return nullptr;
  std::memset(p, 0, kHandleHeader + size);
  std::memcpy(p + kHandleHeader - 4, &kindWord, 4);
  return reinterpret_cast<Conversion *>(p + kHandleHeader);
}

}  // namespace kvx

namespace kvx {

uint32_t ccUnitSize(const Conversion *handle) {
  const mapfile::KindInfo *info = mapfile::kindInfo(ccConversionKind(handle));
  return info ? info->unit : 1;
}

int ccConversionSteps(Conversion *handle, Conversion *steps[2]) {
  if (handle && ccConversionKind(handle) == mapfile::kKindTwoStep) {
    Conversion *const *pair = reinterpret_cast<Conversion *const *>(ccData(handle));
    steps[0] = pair[0];
    steps[1] = pair[1];
    return 2;
  }
  steps[0] = handle;
  return 1;
}

const char *ccKindLabel(uint32_t kind) {
  const mapfile::KindInfo *info = mapfile::kindInfo(kind);
  return info && info->label ? info->label : "?";
}

}  // namespace kvx
