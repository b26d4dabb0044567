// Text utilities: the string, comparison, decimal, CRC-16 and byte-order
// helpers every module uses in place of the runtime's. Single-byte strings,
// bytes compared unsigned; nothing here allocates.
#pragma once
#include <cstdint>

namespace kvx {

extern const unsigned char kUpperTable[256];  // the case map of every no-case operation

int txtLength(const char *s);
char *txtEnd(const char *s);
char *txtCopyEnd(char *dst, const char *src);             // returns the NUL written in dst
int txtCopyN(char *dst, const char *src, uint32_t n);     // dst holds n + 1; returns bytes copied
void txtCopyNoTerm(char *dst, const char *src, uint32_t n);
int txtCopyUpper(char *dst, const char *src, int n);      // dst holds n + 1; returns bytes copied
int txtCompare(const char *a, const char *b);             // -1, 0, 1
int txtCompareN(const char *a, const char *b, int n);     // -1, 0, 1
int txtCompareNoCaseN(const char *a, const char *b, int n);  // -1, 0, 1
int txtCompareNoCase(const char *a, const char *b);       // 0 equal; 1 a before; 2 a after; 3 b prefix of a
int txtCompareNoCase2(const char *a, const char *b);      // the second entry point, same behaviour
char *txtFindChar(const char *s, unsigned char c);        // null for c == 0
int txtFindAny(const char *set, const char *s);           // 1-based position, 0 when none
int32_t txtToInt(const char *s, int n);
uint16_t crc16(uint16_t start, const void *data, int16_t count);  // CRC-16/ARC
void memZero(void *p, uint32_t n);
uint32_t readBigEndian32(const void *p);

}  // namespace kvx
