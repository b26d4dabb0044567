// Code page names, pair and attribute keys, the kind word of a handle and the
// code page attribute record, shared by every part of the conversion engine.
// Names are always upper-cased into 21-byte buffers before they are compared,
// hashed or stored; nothing here reads past a 20-byte name field.
#pragma once
#include <cstdint>

#include "cc/cc.h"
#include "cc/mapfile.h"

namespace kvx {

inline constexpr int kCcNameMax = 20;        // characters in a code page name
inline constexpr int kCcKeyMax = 2 * kCcNameMax + 1;

// The code page attribute record: which bytes start multi-byte characters.
struct CodePageRecord {
  uint32_t count;             // meaningful entries in each array, at most 256
  uint16_t flags;             // mapfile::kAttrMultiByte, kAttrUtf8Trail, kAttrEuro
  uint8_t values[256];        // carried from the map record; nothing reads it
  uint8_t lengths[256];       // low three bits: trailing bytes after a lead byte
  uint8_t trails[256];        // non-zero: may stand as a trailing byte
  bool trailsNamed;           // some byte is marked as a trail (a record without any lets every byte but NUL trail)
  char name[kCcNameMax];      // upper-cased, NUL-padded
  uint16_t hash;              // hash of the attribute key
  CodePageRecord *next;       // attribute cache link
};

// The process code page's record from load on (g_cc.processCodePage): every byte stands alone.
extern const CodePageRecord kCcBuiltinRecord;

// Copies name upper-cased into out (21 bytes); false when it is longer than 20.
bool ccUpperName(char *out, const char *name);
// True when the upper-cased name equals the 20-byte field (NUL-padded, maybe unterminated).
bool ccNameIs(const char *field, const char *upper);
// Copies a 20-byte field into a 21-byte text.
void ccFieldText(char *out, const char *field);
uint16_t ccPairHash(const char *fromUpper, const char *toUpper);
uint16_t ccAttrHash(const char *upper);
// Whether a name is a Unicode form ("UTF-8", "UCS2", "UTF-16", "UTF-32" or begins with one).
bool ccIsUnicodeForm(const char *name);

// The kind word stands in the four bytes just before a handle's data.
uint32_t ccKindWord(const Conversion *handle);
uint16_t ccConversionKind(const Conversion *handle);
inline uint32_t ccMaskKind(uint32_t word) { return word & ~mapfile::kOrderBits; }
// A record's kind, translated through the record kind code table when above 128.
uint32_t ccRecordKindWord(uint32_t kind);

// Handle blocks: size data bytes after a kind word, from the global pool under
// the given source name; null when memory cannot be had (no message).
Conversion *ccNewHandle(uint32_t kindWord, uint32_t size, const char *src, int line);
inline void *ccData(Conversion *h) { return h; }
// Global-pool memory aligned for pointers; null when none (no message).
void *ccAlloc(uint32_t size, const char *src, int line);

}  // namespace kvx
