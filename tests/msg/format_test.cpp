// The formatter: each directive's output, the flags and severity tag, and the
// 511-character limit held by every kind of expansion.
#include <cerrno>
#include <climits>
#include <cstdint>

#include "fs/file.h"
#include "msg_fixture.h"
#include "support/exact_args.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class Format : public MsgTest {};

TEST_F(Format, Directives) {
  EXPECT_EQ(fmt("abc\ndef").text(), "abc");
  EXPECT_EQ(fmt("%%").text(), "%");
  EXPECT_EQ(fmt("%q").text(), "%q");
  EXPECT_EQ(fmt("a%\nb").text(), "a%\nb");
  EXPECT_EQ(fmt("%s<the name>!", "x").text(), "x!");
  EXPECT_EQ(fmt("%%<n>").text(), "%<n>");
  EXPECT_EQ(fmt("%q<n>").text(), "%q<n>");
  EXPECT_EQ(fmt("%i<unclosed", 4).text(), "4");
  EXPECT_EQ(fmt("[%s|%C|%F|%N]", "a", "b", "c", "d").text(), "[a|b|c|d]");
  EXPECT_EQ(fmt("[%s]", static_cast<const char *>(nullptr)).text(), "[]");
  EXPECT_EQ(fmt("[%s]", "one\ntwo").text(), "[one]");
  EXPECT_EQ(fmt("%d", 70000).text(), "4464");
  EXPECT_EQ(fmt("%d", 0x8000).text(), "-32768");
  EXPECT_EQ(fmt("%b %t", -1, 0x17FFF).text(), "-1 32767");
  EXPECT_EQ(fmt("%i %D %l", INT_MIN, INT_MAX, 0).text(), "-2147483648 2147483647 0");
  EXPECT_EQ(fmt("%x %X", 255, 0xDEADBEEFu).text(), "0xff 0xdeadbeef");
  EXPECT_EQ(fmt("%x", 0).text(), "0x0");
  EXPECT_EQ(fmt("%j", static_cast<uint64_t>(-1)).text(), "-1");
  EXPECT_EQ(fmt("%J", static_cast<uint64_t>(-1)).text(), "18446744073709551615");
  EXPECT_EQ(fmt("%j", static_cast<uint64_t>(INT64_MIN)).text(), "-9223372036854775808");
  EXPECT_EQ(fmt("%J %i", static_cast<uint64_t>(0x100000000ull), 7).text(), "4294967296 7");
  EXPECT_EQ(fmt("%T|").text(), "        |");
  EXPECT_EQ(fmt("ab%T|").text(), "ab      |");
  EXPECT_EQ(fmt("abcdefgh%T|").text(), "abcdefgh        |");
  EXPECT_EQ(fmt("%c%c", 'A', 0x142).text(), "AB");
  EXPECT_EQ(fmt("a%rb").text(), "a\nb");
  EXPECT_EQ(fmt("%W5x%W9y%Wz").text(), "xyz");
  EXPECT_EQ(fmt("%B%G%g%L%O%M<a note>.").text(), ".");
  errno = 0x10005;
  EXPECT_EQ(fmt("%E").text(), "5");
}

TEST_F(Format, Pointer) {
  EXPECT_EQ(fmt("%p", reinterpret_cast<void *>(255)).text(), "0xFF");
  EXPECT_EQ(fmt("%p", static_cast<void *>(nullptr)).text(), "0x0");
#if UINTPTR_MAX == 0xFFFFFFFF
  EXPECT_EQ(fmt("%p %i", reinterpret_cast<void *>(0xABCDEF01u), 3).text(), "0xABCDEF01 3");
#else
  EXPECT_EQ(fmt("%p %i", reinterpret_cast<void *>(0xABCDEF0123ull), 3).text(), "0xABCDEF0123 3");
#endif
}

TEST_F(Format, FileNumbers) {
  EXPECT_EQ(fmt("%n %n", 0, 1).text(), "0(tty) 1(tty)");
  EXPECT_EQ(fmt("%n|%n", 5, -1).text(), "5|-1");
  EXPECT_EQ(fmt("%n", 0x10000).text(), "0(tty)");  // the low 16 bits
  g_msg.stdFiles[kStdFileMsg].fd = 7;
  g_msg.stdFiles[3].fd = 7;
  EXPECT_EQ(fmt("%n", 7).text(), "7(msg)(.bi)");  // entries scanned from the last down

  fsNameAdd(7, "/data/orders.db");  // a recorded name wins over the table
  EXPECT_EQ(fmt("%n", 7).text(), "7(/data/orders.db)");
  std::string pad(500, '.');  // a name cut at the limit gets no ")"
  EXPECT_EQ(fmt((pad + "%n").c_str(), 7).text(), pad + "7(/data/ord");
  std::string pad2(493, '.');  // exactly room for the ")"
  EXPECT_EQ(fmt((pad2 + "%n").c_str(), 7).text(), pad2 + "7(/data/orders.db)");
}

TEST_F(Format, FlagsAndSeverityTag) {
  struct Case {
    const char *format;
    uint32_t flags;
    char tag;  // 0: none
  } cases[] = {
      {"plain", 0x1000, 0},  {"%B", 0x3000, 'I'},   {"%G", 0x7002, 'F'}, {"%g", 0x7000, 'F'},
      {"%W%L", 0x2100, 'W'}, {"%W9", 0x1110, 0},    {"%L", 0x2000, 'I'}, {"%O", 0x1020, 0},
      {"%W", 0x1100, 0},     {"%G%W", 0x7102, 'F'},
  };
  for (const Case &c : cases) {
    Formatted r = fmt(c.format);
    EXPECT_EQ(r.flags, c.flags) << c.format;
    int end = static_cast<int>(r.text().size());
    if (c.tag) {
      EXPECT_EQ(r.at(end + 1), '%') << c.format;
      EXPECT_EQ(r.at(end + 2), c.tag) << c.format;
    } else {
      EXPECT_EQ(r.at(end + 1), 'x') << c.format;
    }
  }
  ctx()->displayPresent = 1;
  EXPECT_EQ(fmt("plain").flags, 0u);
}

TEST_F(Format, SeverityTagOnlyWithRoom) {
  std::string t507(507, 'a'), t508(508, 'a');
  Formatted r = fmt("%L%s", t507.c_str());
  EXPECT_EQ(r.text().size(), 507u);
  EXPECT_EQ(r.at(508), '%');
  EXPECT_EQ(r.at(509), 'I');
  r = fmt("%L%s", t508.c_str());
  EXPECT_EQ(r.text().size(), 508u);
  EXPECT_EQ(r.at(509), 'x');
}

TEST_F(Format, NoNewlineMarker) {
  fmt("a%Mb");
  EXPECT_EQ(g_noNewline, 1);
  fmt("c");
  EXPECT_EQ(g_noNewline, 0);
}

// Every expansion stops at the 511th character; the buffer is exactly 512
// bytes on the heap, so a write past it fails under the address checker.
TEST_F(Format, LimitHeldByEveryExpansion) {
  std::string s600(600, 's');
  EXPECT_EQ(fmt("%s", s600.c_str()).text(), std::string(508, 's') + "...");
  EXPECT_EQ(fmt("%s", s600.c_str()).at(511), 0);

  std::string pad505(505, '.'), pad509(509, '.'), pad510(510, '.'), pad500(500, '.');
  struct Case {
    std::string format;
    std::string tail;  // the text after the padding
  } cases[] = {
      {pad505 + "%i", "-21474"},    {pad509 + "%x", "0x"},         {pad510 + "%q", "%"},
      {pad509 + "%T", "  "},        {pad510 + "%n", "0"},          {pad509 + "%n", "0("},
      {pad500 + "%J", "18446744073"}, {pad510 + "%p", "0"},         {pad505 + "%d", "-1"},
      {pad510 + "%%", "%"},         {pad510 + "%c", "Z"},
  };
  for (const Case &c : cases) {
    Formatted r;
    std::memset(r.buf.get(), 'x', kMsgBuffer);
    // Each directive takes its own kind of argument; give every one a value
    // that would overflow unchecked.
    if (c.format.back() == 'J')
      r = fmt(c.format.c_str(), static_cast<uint64_t>(-1));
    else if (c.format.back() == 'p')
      r = fmt(c.format.c_str(), reinterpret_cast<void *>(UINTPTR_MAX));
    else if (c.format.back() == 'c')
      r = fmt(c.format.c_str(), 'Z');
    else if (c.format.back() == 'n')
      r = fmt(c.format.c_str(), 0);
    else if (c.format.back() == 'd')
      r = fmt(c.format.c_str(), -1);
    else
      r = fmt(c.format.c_str(), c.format.back() == 'x' ? 0xFFFFFFFFu : static_cast<unsigned>(INT_MIN));
    std::string text = r.text();
    size_t pad = c.format.find_first_not_of('.');
    EXPECT_LE(text.size(), 511u) << c.format.substr(pad);
    EXPECT_EQ(text.substr(pad), c.tail) << c.format.substr(pad);
  }
}

// A text that goes on past the limit ends with "..." at a character
// boundary: a UTF-8 sequence the cut would split goes whole. A text that
// ends exactly at the limit is not marked.
TEST_F(Format, ACutTextEndsWithAMarkerAtACharacterBoundary) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  const struct {
    std::string format, arg;
    std::string text;
  } cases[] = {
      {"%s", std::string(506, 'a') + e + "tail", std::string(506, 'a') + e + "..."},
      {"%s", std::string(507, 'a') + e + "tail", std::string(507, 'a') + "..."},  // é would be halved
      {"%s", std::string(511, 'a'), std::string(511, 'a')},                       // exactly fits
      {"%stail", std::string(509, 'a'), std::string(508, 'a') + "..."},           // the format goes on
      {"%s" + std::string(10, '!'), std::string(506, 'a') + "\xE2\x82\xAC", std::string(506, 'a') + "..."},  // €
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(500));
    std::string text = fmt(c.format.c_str(), c.arg.c_str()).text();
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), 511u);
  }
}

TEST_F(Format, FormatEndsOrRunsLong) {
  EXPECT_EQ(fmt("ab%").text(), "ab%");
  EXPECT_EQ(fmt("%").text(), "%");
  EXPECT_EQ(fmt(static_cast<const char *>(nullptr)).text(), "");

  // A format with no NUL inside its 511 characters is read no further.
  std::unique_ptr<char[]> raw(new char[511]);
  std::memset(raw.get(), 'r', 511);
  EXPECT_EQ(fmt(raw.get()).text(), std::string(511, 'r'));
}

TEST_F(Format, ZeroCharacterEndsTheText) {
  Formatted r = fmt("a%cb%L", 0);
  EXPECT_EQ(r.text(), "a");
  EXPECT_EQ(r.at(2), 'b');
  EXPECT_EQ(r.at(3), 0);
  EXPECT_EQ(r.at(4), '%');
}

// The caller's argument list comes back advanced past every argument taken.
Formatted formatThenNext(int *next, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  Formatted r = formatV(format, &ap);
  *next = va_arg(ap, int);
  va_end(ap);
  return r;
}

TEST_F(Format, ArgumentListAdvanced) {
  int next = 0;
  Formatted r = formatThenNext(&next, "%s%K%J%c%x%p", "a", 9, static_cast<uint64_t>(1), 'c', 3u,
                               static_cast<void *>(nullptr), 42);
  EXPECT_EQ(r.text(), "a1c0x30x0");
  EXPECT_EQ(next, 42);
}

// A translator reorders with positions; a text that cannot be fed by
// position (mixed, a gap, one position read as two kinds) prints nothing for
// the directives concerned and never reads an argument as what it is not.
TEST_F(Format, Positions) {
  EXPECT_EQ(fmt("%2$s hat %1$i", 3, "x").text(), "x hat 3");
  EXPECT_EQ(fmt("%1$s%1$s<twice>|%3$J|%2$p", "a", static_cast<void *>(nullptr), static_cast<uint64_t>(1) << 40).text(),
            "aa|1099511627776|0x0");
  EXPECT_EQ(fmt("%12$i", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12).text(), "");   // 1-11 unused: a gap
  EXPECT_EQ(fmt("%2$i %1$x %2$d", 17, 5).text(), "5 0x11 5");
  EXPECT_EQ(fmt("%1$s %i", "a", 5).text(), "a ");         // mixed: the unnumbered one gets nothing
  EXPECT_EQ(fmt("%i %1$s", 5, "a").text(), "5 ");
  EXPECT_EQ(fmt("[%2$s]", "a", "b").text(), "[]");         // position 1 never named: nothing read
  EXPECT_EQ(fmt("%1$s|%1$i", "a").text(), "a|");           // the first kind seen wins
  EXPECT_EQ(fmt("%1$K%1$B%1x%0$s%100$s", 1).text(), "%1$K%1$B%1x%0$s%100$s");   // not positions
  EXPECT_EQ(fmt("%1$k%1$s", "t").text(), "%1$kt");
}

// A position written inside a note is no argument: the formatter fetches
// what the signature counts, from a list that holds exactly that many (a
// read of one more overflows the block under ASan).
TEST_F(Format, PositionsInsideANoteAreNeverFetched) {
  struct Case { const char *format; int texts; const char *text; } cases[] = {
      {"Datei %1$s<Name%2$s%3$s", 1, "Datei a"},               // a note left open runs to the end
      {"%1$s<siehe %2$i> %2$s", 2, "a b"},                     // closed: position 2 is the text after it
      {"%1$s<%2$s\n%3$s>|%2$s", 2, "a|b"},                    // a newline inside a note is part of it
      {"%s<%s%s>", 1, "a"},
  };
  static const char *const kTexts[] = {"a", "b"};
  for (const Case &c : cases) {
    ExactArgs args;
    for (int i = 0; i < c.texts; ++i) args.text(kTexts[i]);
    EXPECT_EQ(formatV(c.format, args.list()).text(), c.text) << c.format;
  }
}

TEST_F(Format, DefaultExpanderTakesOneArgument) {
  EXPECT_EQ(fmt("%K<n>%i|%k%i", 99, 7, 98, 8).text(), "7|8");
}

char *twoArgExpander(int letter, char *out, char *limit, va_list *args) {
  int a = va_arg(*args, int);
  int b = va_arg(*args, int);
  char *p = out;
  if (p < limit) *p++ = static_cast<char>(letter);
  if (p < limit) *p++ = static_cast<char>('0' + a + b);
  return p;
}

char *runawayExpander(int, char *, char *limit, va_list *) { return limit + 40; }

TEST_F(Format, ExpanderSlot) {
  ctx()->slots.expander = twoArgExpander;
  EXPECT_EQ(fmt("[%K][%k]%i", 1, 2, 3, 4, 5).text(), "[K3][k7]5");
  std::string pad(510, '.');
  EXPECT_EQ(fmt((pad + "%K").c_str(), 1, 1).text(), pad + "K");

  ctx()->slots.expander = runawayExpander;  // a position past the limit is held at it
  Formatted r = fmt("ab%K");
  EXPECT_EQ(r.at(511), 0);
}

TEST(NumberConversions, LengthsAndExtremes) {
  char b[32];
  EXPECT_EQ(msgDecimal32(b, INT_MIN), 11);
  EXPECT_STREQ(b, "-2147483648");
  EXPECT_EQ(msgDecimal32(b, 0), 1);
  EXPECT_STREQ(b, "0");
  EXPECT_EQ(msgDecimal16(b, 0x18000), 6);
  EXPECT_STREQ(b, "-32768");
  EXPECT_EQ(msgDecimal64(b, INT64_MIN), 20);
  EXPECT_STREQ(b, "-9223372036854775808");
  EXPECT_EQ(msgUnsigned64(b, UINT64_MAX), 20);
  EXPECT_STREQ(b, "18446744073709551615");
  EXPECT_EQ(msgHex(b, 0xFFFFFFFFu), 10);
  EXPECT_STREQ(b, "0xffffffff");
  EXPECT_EQ(msgPointer(b, 0xA0), 4);
  EXPECT_STREQ(b, "0xA0");
  EXPECT_EQ(msgPointer(b, UINTPTR_MAX), 2 + 2 * static_cast<int>(sizeof(void *)));
}

}  // namespace
