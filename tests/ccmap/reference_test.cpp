// Every code of every page of the map against the reference tables the build
// writes from glibc's iconv and ICU's uconv (reference.py): the engine reads
// each code as iconv does (the map is made from it), and as uconv does but
// for the vendor differences listed here, which docs/codepages.md explains.
// Runs on both targets: the tables are files, written on the build host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ccmap_support.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

const char *const kPages[] = {
    "ISO8859-1", "ISO8859-2",  "ISO8859-3",  "ISO8859-4",  "ISO8859-5",  "ISO8859-6",  "ISO8859-7", "ISO8859-8",
    "ISO8859-9", "ISO8859-10", "ISO8859-13", "ISO8859-14", "ISO8859-15", "ISO8859-16", "IBM437",    "IBM850",
    "IBM852",    "IBM855",     "IBM857",     "IBM860",     "IBM861",     "IBM862",     "IBM863",    "IBM865",
    "IBM866",    "IBM869",     "CP1250",     "CP1251",     "CP1252",     "CP1253",     "CP1254",    "CP1256",
    "CP1257",    "KOI8-R",     "KOI8-U",     "TIS-620",    "SHIFT-JIS",  "EUCJIS",     "GB2312",    "CP936",
    "BIG-5",     "CP950",      "KSC5601",    "CP949"};

constexpr uint32_t kNone = 0xFFFFFFFF;

// Where ICU's tables read a code otherwise than glibc's (and so the engine):
// page, code, iconv's value, ICU's (kNone: ICU has no character there).
struct Difference {
  const char *pages;  // "IBM*": every IBM page
  uint32_t code, iconv, icu;
  const char *why;
};
const Difference kDifferences[] = {
    {"IBM*", 0x1A, 0x1A, 0x1C, "ICU's IBM tables rotate the controls 1A, 1C and 7F"},
    {"IBM*", 0x1C, 0x1C, 0x7F, "ICU's IBM tables rotate the controls 1A, 1C and 7F"},
    {"IBM*", 0x7F, 0x7F, kNone, "ICU's IBM tables rotate the controls 1A, 1C and 7F"},
    {"SHIFT-JIS", 0x1A, 0x1A, 0x1C, "ICU's Shift-JIS is an IBM table: the controls rotate"},
    {"SHIFT-JIS", 0x1C, 0x1C, 0x7F, "ICU's Shift-JIS is an IBM table: the controls rotate"},
    {"SHIFT-JIS", 0x7F, 0x7F, kNone, "ICU's Shift-JIS is an IBM table: the controls rotate"},
    {"IBM437 IBM860 IBM861 IBM862 IBM863 IBM865", 0xE6, 0xB5, 0x3BC, "micro sign or Greek small mu"},
    {"IBM852", 0xAA, 0xAC, kNone, "ICU leaves the not sign out"},
    {"IBM869", 0x88, 0xB7, 0x387, "middle dot or Greek ano teleia"},
    {"IBM869", 0xEF, 0x384, 0xB4, "Greek tonos or acute accent"},
    {"SHIFT-JIS", 0x5C, 0xA5, 0x5C, "yen sign or backslash"},
    {"SHIFT-JIS", 0x7E, 0x203E, 0x7E, "overline or tilde"},
    {"SHIFT-JIS", 0x8160, 0x301C, 0xFF5E, "the wave dash: JIS or the Microsoft table"},
    {"SHIFT-JIS", 0x8161, 0x2016, 0x2225, "double vertical line: JIS or the Microsoft table"},
    {"SHIFT-JIS", 0x817C, 0x2212, 0xFF0D, "minus sign: JIS or the Microsoft table"},
    {"SHIFT-JIS", 0x8191, 0xA2, 0xFFE0, "cent sign: JIS or the Microsoft table"},
    {"SHIFT-JIS", 0x8192, 0xA3, 0xFFE1, "pound sign: JIS or the Microsoft table"},
    {"SHIFT-JIS", 0x81CA, 0xAC, 0xFFE2, "not sign: JIS or the Microsoft table"},
    {"EUCJIS", 0xA1C1, 0x301C, 0xFF5E, "the wave dash: JIS or the Microsoft table"},
    {"EUCJIS", 0xA1C2, 0x2016, 0x2225, "double vertical line: JIS or the Microsoft table"},
    {"EUCJIS", 0xA1DD, 0x2212, 0xFF0D, "minus sign: JIS or the Microsoft table"},
    {"EUCJIS", 0xA1F1, 0xA2, 0xFFE0, "cent sign: JIS or the Microsoft table"},
    {"EUCJIS", 0xA1F2, 0xA3, 0xFFE1, "pound sign: JIS or the Microsoft table"},
    {"EUCJIS", 0xA2CC, 0xAC, 0xFFE2, "not sign: JIS or the Microsoft table"},
    {"GB2312", 0xA3A7, 0xFF07, 0xB4, "fullwidth apostrophe or acute accent"},
    {"KSC5601", 0x8E, 0x8E, kNone, "C1 controls: ICU's EUC-KR has none"},
    {"KSC5601", 0x8F, 0x8F, kNone, "C1 controls: ICU's EUC-KR has none"},
    {"KSC5601", 0xA2E6, 0x20AC, kNone, "added to KS X 1001 in 1998: not in ICU's table"},
    {"KSC5601", 0xA2E7, 0xAE, kNone, "added to KS X 1001 in 1998: not in ICU's table"},
    {"KSC5601", 0xA2E8, 0x327E, kNone, "added to KS X 1001 in 2002: not in ICU's table"},
};

bool namesPage(const char *pages, const std::string &page) {
  if (!std::strcmp(pages, "IBM*")) return page.compare(0, 3, "IBM") == 0;
  std::istringstream in(pages);
  for (std::string p; in >> p;)
    if (p == page) return true;
  return false;
}

const Difference *listed(const std::string &page, uint32_t code) {
  for (const Difference &d : kDifferences)
    if (d.code == code && namesPage(d.pages, page)) return &d;
  return nullptr;
}

// The one character the engine reads the code as, or kNone (a replacement,
// an incomplete character, or more than one: a byte alone and the one after it).
uint32_t engineReads(const std::string &page, uint32_t code) {
  Converted c = engineConvert(page, "UTF-8", codeBytes(code));
  if (c.result != 0) return kNone;  // replaced, or cut short (a lead byte alone at the end)
  const Bytes &out = c.out;
  const auto *s = reinterpret_cast<const unsigned char *>(out.data());
  size_t n = out.size();
  if (n == 0) return kNone;
  uint32_t v;
  size_t len;
  if (s[0] < 0x80) v = s[0], len = 1;
  else if ((s[0] & 0xE0) == 0xC0) v = s[0] & 0x1Fu, len = 2;
  else if ((s[0] & 0xF0) == 0xE0) v = s[0] & 0x0Fu, len = 3;
  else v = s[0] & 0x07u, len = 4;
  if (len != n) return kNone;
  for (size_t k = 1; k < len; ++k) v = v << 6 | (s[k] & 0x3Fu);
  return v == 0xFFFD ? kNone : v;
}

uint32_t parse(const std::string &field) {
  return field == "-" || field == "?" ? kNone : std::stoul(field, nullptr, 16);
}

TEST(ReferenceTables, EveryCodeAsIconvAndAsIcuButTheListedDifferences) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map";
  std::string folder = nativePath(std::string(KVX_BINARY_DIR) + "/reference");
  std::ifstream probe(folder + (folder.back() == '\\' ? "" : "/") + "ISO8859-1.ref");
  if (!probe) GTEST_SKIP() << "no reference tables (tests/ccmap/reference.py needs python3 and uconv)";
  useMap();
  int used[sizeof kDifferences / sizeof kDifferences[0]] = {};
  for (const char *page : kPages) {
    SCOPED_TRACE(page);
    std::ifstream in(folder + "/" + page + ".ref");
    ASSERT_TRUE(in) << "no reference table";
    int wrong = 0, lines = 0, icuMore = 0;
    for (std::string codeText, ic, icu; in >> codeText >> ic >> icu && wrong < 8; ++lines) {
      uint32_t code = std::stoul(codeText, nullptr, 16), want = parse(ic), other = parse(icu);
      uint32_t got = engineReads(page, code);
      // A byte of a single-byte page that iconv leaves undefined reads as a
      // private-use value of its own, so that it survives a round trip.
      bool privateUse = want == kNone && code < 0x100 && got >= 0xE000 && got <= 0xF8FF;
      if (got != want && !privateUse) {
        ++wrong;
        ADD_FAILURE() << std::hex << "code 0x" << code << ": 0x" << got << ", iconv 0x" << want;
      }
      if (icu == "?" || other == want) continue;
      if (want == kNone) {
        ++icuMore;  // ICU's vendor extensions and user-defined areas: iconv, and the map, have none
        continue;
      }
      const Difference *d = listed(page, code);
      if (!d || d->iconv != want || d->icu != other) {
        ++wrong;
        ADD_FAILURE() << std::hex << "code 0x" << code << ": iconv 0x" << want << ", ICU 0x" << other
                      << ": a difference nobody listed";
      } else {
        ++used[d - kDifferences];
      }
    }
    EXPECT_GT(lines, 255) << "a short table";
    if (icuMore) std::printf("%s: %d codes ICU reads and iconv leaves undefined\n", page, icuMore);
  }
  for (size_t i = 0; i < sizeof kDifferences / sizeof kDifferences[0]; ++i)
    EXPECT_GT(used[i], 0) << "listed but not seen: " << kDifferences[i].pages << " 0x" << std::hex
                          << kDifferences[i].code;
}

}  // namespace
}  // namespace kvx::test
