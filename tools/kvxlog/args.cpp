// Typing of command-line arguments by the directives they fill, in order or
// by the positions they name, for the commands that pass them on to a
// variable-argument export (say, msg, print).
// A bad argument is refused here, before anything is output; nothing here
// passes a word that no directive asks for.
#include <cstdio>
#include <cstring>

#include "catalog/directive.h"
#include "catalog/signature.h"
#include "commands.h"
#include "kvxlog_directives.h"

namespace kvx::cli {
namespace {

enum class Kind { None, Text, Word, Pointer, Unsigned64, Signed64 };

// What the directive letter takes from the argument list, by the directive
// table. %K and %k take one word that the display's expander consumes.
Kind kindOf(char d) {
  using directives::Arg;
  switch (directives::argOf(d)) {
    case Arg::text: return Kind::Text;
    case Arg::pointer: return Kind::Pointer;
    case Arg::uint64: return Kind::Unsigned64;
    case Arg::int64: return Kind::Signed64;
    case Arg::none: return Kind::None;
    default: return Kind::Word;
  }
}

// Decimal, or hexadecimal after "0x"; an optional leading minus. No spaces,
// no octal: "010" is ten.
bool parseInteger(const char *t, bool *negative, unsigned long long *magnitude) {
  *negative = *t == '-';
  if (*negative) ++t;
  unsigned base = 10;
  if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t += 2;
  }
  if (!*t) return false;
  unsigned long long v = 0;
  for (; *t; ++t) {
    unsigned digit;
    if (*t >= '0' && *t <= '9') digit = static_cast<unsigned>(*t - '0');
    else if (base == 16 && *t >= 'a' && *t <= 'f') digit = static_cast<unsigned>(*t - 'a' + 10);
    else if (base == 16 && *t >= 'A' && *t <= 'F') digit = static_cast<unsigned>(*t - 'A' + 10);
    else return false;
    if (v > (~0ull - digit) / base) return false;   // past 64 bits
    v = v * base + digit;
  }
  *magnitude = v;
  return true;
}

// The value as the directive's size takes it, or false when it does not fit:
// a word takes -2^31 .. 2^32-1 (signed or unsigned 32-bit), a pointer that or
// the pointer's width, %J 0 .. 2^64-1, %j -2^63 .. 2^63-1.
bool numberFor(Kind k, const char *text, unsigned long long *value) {
  bool neg;
  unsigned long long mag;
  if (!parseInteger(text, &neg, &mag)) return false;
  unsigned long long posMax, negMax;   // largest magnitude either way
  switch (k) {
    case Kind::Unsigned64: posMax = ~0ull; negMax = 0; break;
    case Kind::Signed64: posMax = 0x7FFFFFFFFFFFFFFFull; negMax = 0x8000000000000000ull; break;
    case Kind::Pointer: posMax = UINTPTR_MAX; negMax = 0x80000000ull; break;
    default: posMax = 0xFFFFFFFFull; negMax = 0x80000000ull; break;
  }
  if (neg ? mag > negMax : mag > posMax) return false;
  *value = neg ? 0ull - mag : mag;
  return true;
}

const char *sizeName(Kind k) {
  switch (k) {
    case Kind::Unsigned64: return "an unsigned 64-bit number";
    case Kind::Signed64: return "a signed 64-bit number";
    case Kind::Pointer: return "a pointer-sized number";
    default: return "a 32-bit number";
  }
}

bool push(ArgWords *out, uintptr_t w) {
  if (out->count >= kMaxWords) return false;
  out->words[out->count++] = w;
  return true;
}

bool pushNumber(ArgWords *out, Kind k, unsigned long long v) {
  if (k == Kind::Unsigned64 || k == Kind::Signed64) {
    if constexpr (sizeof(uintptr_t) == 4)  // two words, the low one first
      return push(out, static_cast<uintptr_t>(v & 0xFFFFFFFFu)) && push(out, static_cast<uintptr_t>(v >> 32));
    return push(out, static_cast<uintptr_t>(v));
  }
  if (k == Kind::Pointer) return push(out, static_cast<uintptr_t>(v));
  // A 32-bit word: its bit pattern, zero-extended; -1 arrives as 0xFFFFFFFF.
  return push(out, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
}

}  // namespace

bool isHelp(const char *arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

bool argWordsFor(const char *format, int argc, char **argv, ArgWords *out, char *error, size_t errorSize) {
  *out = ArgWords{};
  // The letter each argument is read as: in order, or by the position a
  // directive names ("%2$s"), read through the formatter's directive table.
  char letters[kCatSignatureMax] = {};
  int count = 0;
  size_t len = std::strlen(format);
  dirForEachArgument(format, len, [&](const DirParsed &d) {
    int at = d.position ? d.position - 1 : count;
    if (at >= kCatSignatureMax - 1) return;
    if (!letters[at]) letters[at] = d.letter;
    if (at >= count) count = at + 1;
  });
  char signature[kCatSignatureMax];
  if (int r = catArgSignature(format, len, signature); r < 0) {
    std::snprintf(error, errorSize, "the text cannot be given arguments: %s", catSignatureProblem(r));
    return false;
  }
  int used = 0;
  for (; used < count; ++used) {
    char d = letters[used];
    Kind k = kindOf(d);
    if (used >= argc) {
      std::snprintf(error, errorSize, "missing an argument for %%%c (argument %d)", d, used + 1);
      return false;
    }
    const char *arg = argv[used];
    bool fits;
    if (k == Kind::Text) {
      fits = push(out, reinterpret_cast<uintptr_t>(arg));
    } else {
      unsigned long long v = 0;
      if (!numberFor(k, arg, &v)) {
        std::snprintf(error, errorSize, "%%%c needs %s, not '%s'", d, sizeName(k), arg);
        return false;
      }
      fits = pushNumber(out, k, v);
    }
    if (!fits) {
      std::snprintf(error, errorSize, "too many arguments (at most %d words)", kMaxWords);
      return false;
    }
  }
  if (used < argc) {
    std::snprintf(error, errorSize, "argument '%s' fills no directive", argv[used]);
    return false;
  }
  return true;
}

}  // namespace kvx::cli
