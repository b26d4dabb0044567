// The directive language as data: for each letter after "%", what argument it
// takes, which message flags it sets and the C++ types kvxlog.hpp lets it
// take, and how a directive with its position ("%2$s") is read. The formatter,
// the catalog's argument signatures, the header generator and kvxlog.hpp's
// compile-time check all read this one table. C++ only.
#ifndef KVXLOG_DIRECTIVES_H
#define KVXLOG_DIRECTIVES_H

namespace kvx::directives {

// What a directive reads from the argument list.
enum class Arg : unsigned char {
  none,      // nothing
  text,      // a NUL-terminated text (null: empty)
  int32,     // a signed 32-bit number
  int16,     // a 32-bit word of which the low 16 bits print, signed
  hex32,     // an unsigned 32-bit number, printed 0x...
  byte,      // a 32-bit word of which the low byte is written
  file,      // a file number (the low 16 bits), then its name
  pointer,   // a pointer-sized value, printed 0x... in capitals
  uint64,    // an unsigned 64-bit number (two words, low first, on 32-bit targets)
  int64,     // a signed 64-bit number
  expander,  // whatever the display's directive expander takes
};

struct Directive {
  char letter;
  Arg arg;
  unsigned flags;     // message flags the directive adds
  const char *takes;  // the C++ types kvxlog.hpp accepts, for documents and errors
};

inline constexpr Directive kTable[] = {
    {'%', Arg::none, 0, "nothing: a percent sign"},
    {'B', Arg::none, 0x3000, "nothing: console and log"},
    {'C', Arg::text, 0, "const char *, std::string, std::string_view"},
    {'D', Arg::int32, 0, "a signed integer of up to 32 bits, an unsigned one under 32 bits"},
    {'E', Arg::none, 0, "nothing: errno"},
    {'F', Arg::text, 0, "const char *, std::string, std::string_view"},
    {'G', Arg::none, 0x7002, "nothing: error and stop"},
    {'J', Arg::uint64, 0, "an unsigned 64-bit integer (uint64_t)"},
    {'K', Arg::expander, 0, "what the display's expander takes (kvx::runtime only)"},
    {'L', Arg::none, 0x2000, "nothing: log"},
    {'M', Arg::none, 0, "nothing: no newline"},
    {'N', Arg::text, 0, "const char *, std::string, std::string_view"},
    {'O', Arg::none, 0x20, "nothing"},
    {'T', Arg::none, 0, "nothing: a tab stop"},
    {'W', Arg::none, 0x100, "nothing: warning (%W9 level 9)"},
    {'X', Arg::hex32, 0, "an integer of up to 32 bits"},
    {'b', Arg::int16, 0, "an integer of up to 16 bits (short, int16_t)"},
    {'c', Arg::byte, 0, "a char"},
    {'d', Arg::int16, 0, "an integer of up to 16 bits (short, int16_t)"},
    {'g', Arg::none, 0x7000, "nothing: error"},
    {'i', Arg::int32, 0, "a signed integer of up to 32 bits, an unsigned one under 32 bits"},
    {'j', Arg::int64, 0, "a signed 64-bit integer (int64_t)"},
    {'k', Arg::expander, 0, "what the display's expander takes (kvx::runtime only)"},
    {'l', Arg::int32, 0, "a signed integer of up to 32 bits, an unsigned one under 32 bits"},
    {'n', Arg::file, 0, "a file number: an integer of up to 32 bits"},
    {'p', Arg::pointer, 0, "a pointer"},
    {'r', Arg::none, 0, "nothing: a newline"},
    {'s', Arg::text, 0, "const char *, std::string, std::string_view"},
    {'t', Arg::int16, 0, "an integer of up to 16 bits (short, int16_t)"},
    {'x', Arg::hex32, 0, "an integer of up to 32 bits"},
};

inline constexpr int kCount = sizeof kTable / sizeof kTable[0];

// The entry of letter c, or -1 when "%c" is no directive (it prints as it stands).
constexpr int indexOf(char c) {
  for (int i = 0; i < kCount; ++i)
    if (kTable[i].letter == c) return i;
  return -1;
}

constexpr bool isDirective(char c) { return indexOf(c) >= 0; }
constexpr Arg argOf(char c) { return indexOf(c) >= 0 ? kTable[indexOf(c)].arg : Arg::none; }
constexpr unsigned flagsOf(char c) { return indexOf(c) >= 0 ? kTable[indexOf(c)].flags : 0u; }

// How a directive reads after its "%": its letter ('%' for "%%"; 0 when the
// text ends after the "%"), the position "%N$x" gives it (1 to 99, else 0)
// and the characters it takes (a note not counted). A position stands only in
// front of a letter that reads an argument, never the expander's: otherwise
// the digit is the "letter", which is no directive. %W may carry one digit.
struct Parsed {
  char letter;
  int position;
  int length;
};
inline constexpr int kMaxPosition = 99;

// At most len characters of s are read, and none past a NUL.
constexpr Parsed parse(const char *s, unsigned long len) {
  auto at = [&](unsigned long k) { return k < len ? s[k] : '\0'; };
  Parsed r{at(0), 0, at(0) ? 1 : 0};
  if (r.letter >= '1' && r.letter <= '9') {
    int pos = r.letter - '0';
    unsigned long k = 1;
    if (at(1) >= '0' && at(1) <= '9') pos = pos * 10 + (at(k++) - '0');
    if (at(k) != '$') return r;
    char d = at(k + 1);
    if (argOf(d) != Arg::none && argOf(d) != Arg::expander) return {d, pos, static_cast<int>(k) + 2};
    return r;
  }
  if (r.letter == 'W' && at(1) >= '0' && at(1) <= '9') r.length = 2;
  return r;
}

// Characters of the note "<...>" that starts at s (0 when none starts there);
// an unclosed note runs to the end of the text. Every directive but "%%" may
// carry one.
constexpr unsigned long noteLength(const char *s, unsigned long len) {
  if (len == 0 || s[0] != '<') return 0;
  unsigned long k = 1;
  while (k < len && s[k] && s[k] != '>') ++k;
  return k < len && s[k] ? k + 1 : k;
}

// printf's spellings, which print literally here (a directive is "%" and one
// letter): what the characters after a "%" meant, when they are one. The
// catalog compiler, kvxlog lint and kvxlog.hpp refuse them with this advice;
// "%%" means a percent sign.
enum class Printf : unsigned char {
  none,           // no printf spelling (a directive, "%%", or a letter printf lacks too)
  intWidth,       // %5d %-3i
  unsignedWidth,  // %5u
  textWidth,      // %-10s
  hexWidth,       // %08x
  floating,       // %f %.2f %e
  otherWidth,     // flags, width or precision before another letter
  u,              // %u
  o,              // %o
  length,         // %zu %hd %qd
  longInt,        // %ld %lu %lx %lld
};

constexpr bool isPrintfFlag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

// At most len characters of s (what follows the "%") are read, and none past a NUL.
constexpr Printf printfSpelling(const char *s, unsigned long len) {
  auto at = [&](unsigned long k) { return k < len ? s[k] : '\0'; };
  const Parsed p = parse(s, len);
  if (p.position > 0) return Printf::none;
  const char c = p.letter;
  if (c != 0 && isPrintfFlag(c)) {
    unsigned long k = 0;
    while (isPrintfFlag(at(k)) || at(k) == '$') ++k;
    while (at(k) == 'l' || at(k) == 'h' || at(k) == 'z' || at(k) == 'j') ++k;
    switch (at(k)) {
      case 'd':
      case 'i': return Printf::intWidth;
      case 'u': return Printf::unsignedWidth;
      case 's': return Printf::textWidth;
      case 'x':
      case 'X': return Printf::hexWidth;
      case 'f':
      case 'e':
      case 'g':
      case 'a':
      case 'F':
      case 'E':
      case 'G':
      case 'A': return Printf::floating;
      default: return Printf::otherWidth;
    }
  }
  if (!isDirective(c)) {
    switch (c) {
      case 'u': return Printf::u;
      case 'f':
      case 'e':
      case 'a':
      case 'F':
      case 'E':
      case 'A': return Printf::floating;
      case 'o': return Printf::o;
      case 'h':
      case 'z':
      case 'q':
      case 'L': return Printf::length;
      default: return Printf::none;
    }
  }
  const char next = at(static_cast<unsigned long>(p.length));
  if (c == 'l' && (next == 'd' || next == 'i' || next == 'u' || next == 'x' || next == 'l')) return Printf::longInt;
  return Printf::none;
}

// What to write instead.
constexpr const char *printfAdvice(Printf p) {
  switch (p) {
    case Printf::none: return "";
    case Printf::intWidth:
      return "printf's flags, width and precision print literally here: write %i alone (%d is 16-bit)";
    case Printf::unsignedWidth: return "printf's flags, width and precision print literally here: write %i or %J alone";
    case Printf::textWidth: return "printf's flags, width and precision print literally here: write %s alone";
    case Printf::hexWidth:
      return "printf's flags, width and precision print literally here: write %x alone (it writes 0x)";
    case Printf::floating:
      return "printf's %f prints literally here and no directive takes a floating-point value: make it a text "
             "(std::to_chars) and give it to %s";
    case Printf::otherWidth:
      return "printf's flags, width and precision print literally here: a directive is % and one letter";
    case Printf::u: return "%u is printf's: write %i (signed 32-bit), %x or %J (unsigned 64-bit)";
    case Printf::o: return "%o is printf's: write %x or %i";
    case Printf::length: return "printf's length letters print literally here: write %i, %j or %J";
    case Printf::longInt:
      return "printf's %ld and %lu: here %l is a 32-bit number and the next letter is text; write %i, %j or %J "
             "(or %l<> to keep the letter)";
  }
  return "";
}

}  // namespace kvx::directives

#endif
