// The message formatter: one pass of the directive language into a 512-byte
// buffer, returning the message flags. It never allocates and never writes
// past the buffer.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "diag/msgflags.h"  // the flags msgFormat returns

namespace kvx {

constexpr int kMsgBuffer = 512;  // output buffer: 511 characters and a NUL

// Formats into out (512 bytes): at most 511 characters and a NUL, the
// severity tag after the NUL when the log flag is set and there is room.
// Arguments: texts as const char *, numbers as int/unsigned, %J/%j one
// uint64_t (two words, low first, on the 32-bit target), %p a pointer-sized
// value. Returns the message flags.
uint32_t msgFormat(char *out, const char *format, va_list *args);
// The same, and *end gets the position of the NUL that ends the text in out
// (out itself when nothing was formatted).
uint32_t msgFormatEnd(char *out, const char *format, va_list *args, char **end);

// Number conversions: digits and a NUL at out; return the characters written
// (without the NUL). out must hold the longest result of its conversion.
int msgDecimal32(char *out, int32_t v);    // up to 11 characters
int msgDecimal16(char *out, uint32_t v);   // the low 16 bits, signed: up to 6
int msgDecimal64(char *out, int64_t v);    // up to 20
int msgUnsigned64(char *out, uint64_t v);  // up to 20
int msgHex(char *out, uint32_t v);         // "0x" and lower-case digits: up to 10
int msgPointer(char *out, uintptr_t v);    // "0x" and upper-case digits: up to 2 + 2 * sizeof(void *)

// The standard file table consulted by %n.
struct StdFile {
  int32_t fd;
  char name[4];
};
constexpr int kStdFiles = 12;
constexpr int kStdFileMsg = 8;  // the catalog's entry
// The table itself is g_msg.stdFiles (msg/context.h).

}  // namespace kvx
