// The directive table: what each letter after "%" takes, whether a note may
// follow it, and the argument position of "%2$s". The formatter, the catalog's
// signatures and the compiler's checks all read a directive through dirParse,
// so they cannot drift apart; it is constexpr and includes nothing, so a
// compile-time check of a format string can read the same table.
#pragma once

namespace kvx {

// What a directive takes: nothing and no note ("%%", a letter that is no
// directive: both characters stay text), nothing but a note (the flags, %E,
// %T, %r...), or an argument of a class: a text, a 32-bit number, a
// pointer-sized number, a 64-bit number, or what the display's expander takes.
constexpr char kDirNone = 0;
constexpr char kDirFlag = '-';
constexpr char kDirText = 's';
constexpr char kDirInt = 'i';
constexpr char kDirPointer = 'p';
constexpr char kDirWide = 'J';
constexpr char kDirExpander = 'k';
constexpr int kDirMaxPosition = 99;  // "%99$s": one or two digits, no leading zero

constexpr char dirKind(char d) {
  switch (d) {
    case 'C':
    case 'F':
    case 'N':
    case 's': return kDirText;
    case 'D':
    case 'i':
    case 'l':
    case 'X':
    case 'x':
    case 'b':
    case 'd':
    case 't':
    case 'c':
    case 'n': return kDirInt;
    case 'p': return kDirPointer;
    case 'J':
    case 'j': return kDirWide;
    case 'K':
    case 'k': return kDirExpander;
    case 'B':
    case 'E':
    case 'G':
    case 'L':
    case 'M':
    case 'O':
    case 'T':
    case 'W':
    case 'g':
    case 'r': return kDirFlag;
    default: return kDirNone;
  }
}

// Whether the kind reads an argument.
constexpr bool dirTakesArgument(char kind) { return kind != kDirNone && kind != kDirFlag; }

struct DirParsed {
  char letter;   // the directive letter; '%' for "%%"; 0 when the text ends after the "%"
  char kind;     // dirKind of the letter
  int position;  // 1 to 99 for "%N$x", 0 when the directive has none
  int length;    // characters after the "%" that the directive takes (its note not counted)
};

// The directive whose "%" stands just before s; at most len characters of s
// are read, and none past a NUL. A position is taken only in front of a
// letter that reads a text or a number (never the expander's): otherwise the
// digit is the "letter", which is no directive. %W may carry one digit.
constexpr DirParsed dirParse(const char *s, unsigned long len) {
  auto at = [&](unsigned long k) { return k < len ? s[k] : '\0'; };
  DirParsed r{at(0), dirKind(at(0)), 0, at(0) ? 1 : 0};
  if (r.letter == '%') return r;
  if (at(0) >= '1' && at(0) <= '9') {
    int pos = at(0) - '0';
    unsigned long k = 1;
    if (at(1) >= '0' && at(1) <= '9') pos = pos * 10 + (at(k++) - '0');
    if (at(k) != '$') return r;
    char d = at(k + 1);
    char kind = dirKind(d);
    if (dirTakesArgument(kind) && kind != kDirExpander) return {d, kind, pos, static_cast<int>(k) + 2};
    return r;
  }
  if (r.letter == 'W' && at(1) >= '0' && at(1) <= '9') r.length = 2;
  return r;
}

// Characters of the note "<...>" that starts at s (0 when none starts there);
// an unclosed note runs to the end of the text.
constexpr unsigned long dirNoteLength(const char *s, unsigned long len) {
  if (len == 0 || s[0] != '<') return 0;
  unsigned long k = 1;
  while (k < len && s[k] && s[k] != '>') ++k;
  return k < len && s[k] ? k + 1 : k;
}

}  // namespace kvx
