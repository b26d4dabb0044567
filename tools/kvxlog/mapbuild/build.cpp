// What the map holds and in which order. Table order matters to the engine:
// pair searches take the first match and two-step searches walk the pairs
// from the top, so the Unicode forms come first, UTF-8 before the wider forms.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "cc/cc.h"
#include "mapbuild/build.h"
#include "mapbuild/ranges.h"

namespace kvx::mapbuild {
namespace {

// The pairs a double-byte page's form allows, defined or not: a code the
// tables leave undefined still reads as one character of two bytes (one
// replacement), never as a lead alone and a trail read again. Shift-JIS
// leads 81-9F and E0-EF (EB-EF hold no character but are the rows EUC-JP
// F5-FE arrive in) with trails 40-7E and 80-FC; a page of the EUC form
// (every lead and trail A1-FE: GB2312, KS C 5601) any two bytes A1-FE. Other
// pages keep the leads their characters use: a byte outside them stands
// alone for one replacement and the next byte is read afresh.
void wellFormedPairs(const std::string &name, DoubleBytePage &page) {
  auto mark = [&page](int lo, int hi, bool lead) {
    for (int b = lo; b <= hi; ++b) {
      if (lead && page.codeToUni[static_cast<size_t>(b)] != kNoChar) continue;  // a one-byte character
      (lead ? page.lead : page.trail)[b] = true;
    }
  };
  if (name == "SHIFT-JIS") {
    mark(0x81, 0x9F, true), mark(0xE0, 0xEF, true), mark(0x40, 0x7E, false), mark(0x80, 0xFC, false);
    return;
  }
  for (int b = 0; b < 256; ++b)
    if ((page.lead[b] || page.trail[b]) && (b < 0xA1 || b > 0xFE)) return;
  mark(0xA1, 0xFE, true), mark(0xA1, 0xFE, false);
}

namespace mf = kvx::mapfile;

struct FormPair {
  const char *from, *to;
  uint8_t kind;  // a conversion kind, or a record kind code (kRecordCodeFirst and up)
};

// Conversions between Unicode forms; "UTF-16" and "UTF-32" are in the
// machine's own byte order.
const FormPair kForms[] = {
    {"UTF-16", "UTF-8", mf::kKindUtf16ToUtf8},
    {"UTF-8", "UTF-16", mf::kKindUtf8ToUtf16},
    {"UCS2", "UTF-8", mf::kKindUtf16ToUtf8},
    {"UTF-8", "UCS2", mf::kKindUtf8ToUtf16},
    {"UTF-32", "UTF-8", mf::kKindUtf32ToUtf8},
    {"UTF-8", "UTF-32", mf::kKindUtf8ToUtf32},
    {"UTF-16BE", "UTF-8", 0x90},
    {"UTF-8", "UTF-16BE", 0x91},
    {"UTF-16LE", "UTF-8", 0x92},
    {"UTF-8", "UTF-16LE", 0x93},
    {"UTF-32BE", "UTF-8", 0x94},
    {"UTF-8", "UTF-32BE", 0x95},
    {"UTF-32LE", "UTF-8", 0x96},
    {"UTF-8", "UTF-32LE", 0x97},
    {"UTF-16", "UTF-32", mf::kKindUtf16ToUtf32},
    {"UTF-32", "UTF-16", mf::kKindUtf32ToUtf16},
    {"UTF-16BE", "UTF-32BE", 0xa0},
    {"UTF-32BE", "UTF-16BE", 0xa1},
    {"UTF-16LE", "UTF-32LE", 0xa6},
    {"UTF-32LE", "UTF-16LE", 0xa7},
};

bool isUnicodeForm(const std::string &n) {
  for (const char *f : {"UTF-8", "UCS2", "UTF-16", "UTF-32"})
    if (n.compare(0, std::strlen(f), f) == 0) return true;
  return false;
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The inverse-table key of a BMP value's UTF-8 form: the table (0 for one
// byte, the first byte for two, the second byte for three) and the position.
uint32_t utf8Key(uint32_t v) {
  if (v < 0x80) return v;
  if (v < 0x800) return (0xC0 | v >> 6) << 8 | (v & 0x3F);
  return (0x80 | (v >> 6 & 0x3F)) << 8 | (v & 0x3F);
}

void addSingleByte(MapWriter &w, const std::string &name, const uint16_t (&vals)[256]) {
  uint8_t rec[512];
  for (int b = 0; b < 256; ++b)
    rec[2 * b] = static_cast<uint8_t>(vals[b]), rec[2 * b + 1] = static_cast<uint8_t>(vals[b] >> 8);
  w.addPairRecord(name, "UTF-8", mf::kKindSbcsToUtf8, 1, rec, sizeof rec);
  w.addPair("UTF-8", name, mf::kKindUtf8ToSbcs);
}

void addDoubleByte(MapWriter &w, const std::string &name, const RangeTable (&t)[3]) {
  w.addRangePair(name, "UTF-8", mf::kKindDbcsToUtf8, t);
  w.addPair("UTF-8", name, mf::kKindUtf8ToDbcs);
  w.addPair(name, "UTF-16", mf::kKindDbcsToUtf16);
  w.addPair("UTF-16", name, mf::kKindUtf16ToDbcs);
  w.addPairRecord(name, "UTF-16LE", 0xa9, 1, nullptr, 0);
  w.addPairRecord("UTF-16LE", name, 0xa8, 1, nullptr, 0);
  w.addPairRecord(name, "UTF-16BE", 0xab, 1, nullptr, 0);
  w.addPairRecord("UTF-16BE", name, 0xaa, 1, nullptr, 0);
}

// A direct table from a to b through the Unicode values; "?" where b lacks
// the character, which also marks the pair as lossy (availability 0).
void addTable(MapWriter &w, const std::string &a, const uint16_t (&va)[256], const std::string &b,
              const uint16_t (&vb)[256]) {
  std::map<uint16_t, uint8_t> inv;
  for (int i = 255; i >= 0; --i) inv[vb[i]] = static_cast<uint8_t>(i);
  uint8_t table[256];
  int avail = 1;
  for (int i = 0; i < 256; ++i) {
    auto it = inv.find(va[i]);
    table[i] = it == inv.end() ? static_cast<uint8_t>('?') : it->second;
    if (it == inv.end()) avail = 0;
  }
  w.addPairRecord(a, b, mf::kKindTable, avail, table, sizeof table);
}

struct Built {
  std::string name;
  bool doubleByte;
  uint16_t vals[256];  // single-byte pages
  uint8_t lengths[256], trails[256];
};

}  // namespace

const std::vector<std::string> &defaultCodePages() {
  static const std::vector<std::string> pages = {
      "ISO8859-1", "ISO8859-2",  "ISO8859-3",  "ISO8859-4",  "ISO8859-5",  "ISO8859-6",  "ISO8859-7", "ISO8859-8",
      "ISO8859-9", "ISO8859-10", "ISO8859-13", "ISO8859-14", "ISO8859-15", "ISO8859-16", "IBM437",    "IBM850",
      "IBM852",    "IBM855",     "IBM857",     "IBM860",     "IBM861",     "IBM862",     "IBM863",    "IBM865",
      "IBM866",    "IBM869",     "CP1250",     "CP1251",     "CP1252",     "CP1253",     "CP1254",    "CP1256",
      "CP1257",    "KOI8-R",     "KOI8-U",     "TIS-620",    "SHIFT-JIS",  "EUCJIS",     "GB2312",    "CP936",
      "BIG-5",     "CP950",      "KSC5601",    "CP949",
  };
  return pages;
}

const std::vector<std::pair<std::string, std::string>> &defaultTablePairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"ISO8859-1", "IBM850"}, {"ISO8859-1", "IBM437"}, {"CP1252", "IBM850"}, {"ISO8859-2", "IBM852"},
      {"CP1250", "IBM852"},    {"CP1251", "IBM866"},    {"KOI8-R", "CP1251"},
  };
  return pairs;
}

bool singleByteValues(const SingleBytePage &page, uint16_t (&out)[256], int &undefined, std::string &err) {
  std::map<uint32_t, int> keyOwner;
  std::map<uint32_t, int> valueOwner;
  undefined = 0;
  for (int b = 0; b < 256; ++b) {
    uint32_t v = page.uni[b];
    if (b == 0 && v != 0) {
      err = "byte 0 is not U+0000";
      return false;
    }
    if (v == kNoChar) continue;
    if (v >= 0xD800 && v <= 0xDFFF) {
      err = "a byte stands for a surrogate value";
      return false;
    }
    auto [it, fresh] = keyOwner.emplace(utf8Key(v), b);
    if (!fresh && b != 0) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "bytes 0x%02X and 0x%02X share the same UTF-8 key (U+%04X, U+%04X)", it->second, b,
                    page.uni[it->second], v);
      err = msg;
      return false;
    }
    valueOwner[v] = b;
    out[b] = static_cast<uint16_t>(v);
  }
  for (int b = 1; b < 256; ++b) {
    if (page.uni[b] != kNoChar) continue;
    ++undefined;
    // U+F700 + b where free, else the first free private-use value.
    uint32_t v = 0xF700 + static_cast<uint32_t>(b);
    auto taken = [&](uint32_t c) { return keyOwner.count(utf8Key(c)) || valueOwner.count(c); };
    for (uint32_t c = 0xE000; taken(v) && c <= 0xF8FF; ++c) v = c;
    if (taken(v)) {
      err = "no private-use value left for an undefined byte";
      return false;
    }
    keyOwner[utf8Key(v)] = b;
    valueOwner[v] = b;
    out[b] = static_cast<uint16_t>(v);
  }
  return true;
}

namespace {

// The code pages to build, upper-cased, each once; false with err for a
// name too long for the map.
bool pageNames(const BuildOptions &opt, std::vector<std::string> &names, std::string &err) {
  for (const std::string &n : opt.pages.empty() ? defaultCodePages() : opt.pages) {
    std::string u = upper(n);
    if (u.size() > 19) {
      err = "the code page name '" + n + "' is longer than 19 characters";
      return false;
    }
    if (std::find(names.begin(), names.end(), u) == names.end()) names.push_back(u);
  }
  return true;
}

// What becomes of a code page the build cannot make: one named on the
// command line fails the build; one of the default list that this system's
// iconv lacks or cannot describe is left out with a note.
struct LeaveOut {
  bool strict;
  std::FILE *log;
  std::string &err;
  // False (the build fails, err says why) or true (left out, noted).
  bool operator()(const std::string &why) const {
    if (strict) {
      err = why;
      return false;
    }
    if (log) std::fprintf(log, "kvxlog map: left out: %s\n", why.c_str());
    return true;
  }
};

bool addSingleBytePage(MapWriter &w, Built &b, std::string &why) {
  SingleBytePage page;
  int undefined = 0;
  if (!probeSingleByte(b.name, page, why) || !singleByteValues(page, b.vals, undefined, why)) return false;
  addSingleByte(w, b.name, b.vals);
  return true;
}

bool addDoubleBytePage(MapWriter &w, Built &b, std::string &why, std::FILE *log) {
  DoubleBytePage page;
  RangeTable t[3];
  if (!probeDoubleByte(b.name, page, why) || !designRangeTables(page, t, why)) return false;
  if (page.droppedCodes && log)
    std::fprintf(log, "kvxlog map: %s: %d codes left out (beyond the BMP or several characters)\n", b.name.c_str(),
                 page.droppedCodes);
  b.doubleByte = true;
  wellFormedPairs(b.name, page);
  for (int i = 0; i < 256; ++i) b.lengths[i] = page.lead[i] ? 1 : 0, b.trails[i] = page.trail[i] ? 1 : 0;
  addDoubleByte(w, b.name, t);
  return true;
}

// Asks iconv about one code page and adds its pairs, or leaves it out;
// false when the build fails.
bool addPage(MapWriter &w, const std::string &name, const LeaveOut &leaveOut, std::vector<Built> &built) {
  std::string why;
  PageClass cls = probeClass(name, why);
  if (cls == PageClass::Unknown) return leaveOut("unknown code page '" + name + "': " + why);
  if (cls == PageClass::Unsupported) return leaveOut(why);
  Built b{};
  b.name = name;
  bool added = cls == PageClass::SingleByte ? addSingleBytePage(w, b, why) : addDoubleBytePage(w, b, why, leaveOut.log);
  if (!added) return leaveOut(name + ": " + why);
  built.push_back(b);
  return true;
}

const Built *findBuilt(const std::vector<Built> &built, const std::string &n) {
  for (const Built &b : built)
    if (b.name == n) return &b;
  return nullptr;
}

// The direct tables between single-byte pages, both ways: the ones named, or
// the default ones when nothing is named.
bool addTables(MapWriter &w, const BuildOptions &opt, const std::vector<Built> &built, std::string &err) {
  std::vector<std::pair<std::string, std::string>> pairs = opt.tablePairs;
  if (opt.tablePairs.empty() && opt.pages.empty()) pairs = defaultTablePairs();
  for (auto &[a0, b0] : pairs) {
    std::string a = upper(a0), b = upper(b0);
    const Built *pa = findBuilt(built, a), *pb = findBuilt(built, b);
    if (!pa || !pb || pa->doubleByte || pb->doubleByte) {
      if (!opt.tablePairs.empty()) {
        err = "a direct table needs two single-byte code pages in the map: " + a + " and " + b;
        return false;
      }
      continue;
    }
    if (w.has(a, b)) continue;
    addTable(w, a, pa->vals, b, pb->vals);
    addTable(w, b, pb->vals, a, pa->vals);
  }
  return true;
}

// Attribute records: UTF-8's own, then each code page's.
void addAttributeRecords(MapWriter &w, const std::vector<Built> &built) {
  uint8_t lengths[256] = {}, trails[256] = {};
  for (int i = 0; i < 256; ++i) {
    lengths[i] = i < 0xC0 ? 0 : i < 0xE0 ? 1 : i < 0xF0 ? 2 : i < 0xF8 ? 3 : i < 0xFC ? 4 : 5;
    trails[i] = (i & 0xC0) == 0x80;
  }
  w.addAttributes("UTF-8", mf::kAttrMultiByte | mf::kAttrUtf8Trail, lengths, trails);
  uint8_t zero[256] = {};
  for (const Built &b : built) {
    if (b.doubleByte) w.addAttributes(b.name, mf::kAttrMultiByte, b.lengths, b.trails);
    else w.addAttributes(b.name, 0, zero, zero);
  }
}

}  // namespace

bool buildMap(const BuildOptions &opt, MapWriter &w, std::string &err, std::FILE *log) {
  std::vector<std::string> names;
  if (!pageNames(opt, names, err)) return false;
  const LeaveOut leaveOut{opt.strict || !opt.pages.empty(), log, err};
  for (const FormPair &f : kForms) {
    if (f.kind >= mf::kRecordCodeFirst) w.addPairRecord(f.from, f.to, f.kind, 1, nullptr, 0);
    else w.addPair(f.from, f.to, f.kind);
  }
  std::vector<Built> built;
  bool wantEuc = false;
  for (const std::string &name : names) {
    if (isUnicodeForm(name)) continue;     // always in the map
    if (name == "EUCJIS") wantEuc = true;  // Shift-JIS arithmetic, no tables
    else if (!addPage(w, name, leaveOut, built)) return false;
  }
  if (wantEuc && findBuilt(built, "SHIFT-JIS")) {
    w.addPair("SHIFT-JIS", "EUCJIS", mf::kKindSjisToEuc);
    w.addPair("EUCJIS", "SHIFT-JIS", mf::kKindEucToSjis);
  } else if (wantEuc && !leaveOut("EUCJIS: it converts through SHIFT-JIS, which is not in the map")) {
    return false;
  }
  if (!addTables(w, opt, built, err)) return false;
  addAttributeRecords(w, built);
  return true;
}

}  // namespace kvx::mapbuild
