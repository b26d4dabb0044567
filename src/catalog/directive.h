// The directive table: what each letter after "%" takes, whether a note may
// follow it, and the argument position of "%2$s". The formatter, the catalog's
// signatures and the compiler's checks all read a directive through dirParse,
// so they cannot drift apart. The letters come from the installed table
// kvxlog_directives.h (data only), which kvxlog.hpp's check reads too.
#pragma once
#include "kvxlog_directives.h"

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

// The kind of a letter, from the directive table of kvxlog_directives.h (the
// one kvxlog.hpp checks formats with).
constexpr char dirKind(char d) {
  using directives::Arg;
  if (d == '%' || !directives::isDirective(d)) return kDirNone;
  switch (directives::argOf(d)) {
    case Arg::text: return kDirText;
    case Arg::int32:
    case Arg::int16:
    case Arg::hex32:
    case Arg::byte:
    case Arg::file: return kDirInt;
    case Arg::pointer: return kDirPointer;
    case Arg::uint64:
    case Arg::int64: return kDirWide;
    case Arg::expander: return kDirExpander;
    case Arg::none: return kDirFlag;
  }
  return kDirNone;
}

// Whether the kind reads an argument.
constexpr bool dirTakesArgument(char kind) { return kind != kDirNone && kind != kDirFlag; }

struct DirParsed {
  char letter;   // the directive letter; '%' for "%%"; 0 when the text ends after the "%"
  char kind;     // dirKind of the letter
  int position;  // 1 to 99 for "%N$x", 0 when the directive has none
  int length;    // characters after the "%" that the directive takes (its note not counted)
};
constexpr int kDirMaxPosition = directives::kMaxPosition;

// The directive whose "%" stands just before s, read as directives::parse
// reads it; at most len characters of s are read, and none past a NUL.
constexpr DirParsed dirParse(const char *s, unsigned long len) {
  directives::Parsed p = directives::parse(s, len);
  return {p.letter, dirKind(p.letter), p.position, p.length};
}

// Characters of the note "<...>" that starts at s (0 when none starts there).
constexpr unsigned long dirNoteLength(const char *s, unsigned long len) { return directives::noteLength(s, len); }

// A note that names its directive's argument, which becomes a field of the
// event: a letter, then letters, digits and underscores, at most
// kDirFieldNameMax (so a prefixed name still fits the journal's 64). Any
// other note ("%s<map file>", "%s<DLL-Pfad>", "%i<62>", "%s<5d>") is a
// comment, but one of name characters alone that starts with a letter or
// "_" and breaks the rule ("_job", a name too long) is meant as a name, and
// the compiler refuses it.
constexpr unsigned long kDirFieldNameMax = 60;
constexpr bool dirIsFieldName(const char *s, unsigned long n) {
  if (n == 0 || n > kDirFieldNameMax) return false;
  for (unsigned long i = 0; i < n; ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '_'))) return false;
  }
  return true;
}
constexpr bool dirMeantAsFieldName(const char *s, unsigned long n) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (n == 0 || !letter(s[0])) return false;
  for (unsigned long i = 0; i < n; ++i)
    if (!letter(s[i]) && !(s[i] >= '0' && s[i] <= '9')) return false;
  return true;
}

// The one walk of a text's directives, as the formatter reads them: up to the
// first NUL or newline outside a note (at most len characters), each
// directive's note skipped (an unclosed one runs to the end, a newline in it
// too), "%%" and a letter that is no directive taken as text. visit(d) sees
// every directive that reads an argument, in text order; note(s, n) each note
// with its brackets. The formatter's positions, every signature check and the
// CLI's argument words all come from here, so what a check counts is what the
// formatter fetches.
template <typename Visit, typename Note>
constexpr void dirWalk(const char *t, unsigned long len, Visit &&visit, Note &&note) {
  unsigned long i = 0;
  while (i < len && t[i] && t[i] != '\n') {
    if (t[i++] != '%') continue;
    DirParsed d = dirParse(t + i, len - i);
    if (!d.letter) break;
    i += static_cast<unsigned long>(d.length);
    if (d.kind == kDirNone) continue;  // both characters stay text (a newline too), no note
    if (unsigned long n = dirNoteLength(t + i, len - i)) {
      note(t + i, n);
      i += n;
    }
    if (dirTakesArgument(d.kind)) visit(d);
  }
}

template <typename Visit>
constexpr void dirForEachArgument(const char *t, unsigned long len, Visit &&visit) {
  dirWalk(t, len, visit, [](const char *, unsigned long) {});
}

}  // namespace kvx
