// Range table design for double-byte code pages. A code becomes a linear
// index through lead and trail ranges packed so that no invalid byte can land
// on another code's index; Unicode values find their index through pages of
// run-coded chains. Index 0 is never a character: its code is 0xFFFF.
#include <algorithm>
#include <cstring>

#include "cc/cc.h"
#include "mapbuild/ranges.h"

namespace kvx::mapbuild {
namespace {

namespace rt = kvx::mapfile::rt;

// Lead and trail ranges of one table and the index arithmetic they imply.
struct CodeSpace {
  int leadLow = 0, lead1High = 0, lead2Low = 0xFF, lead2High = 0, leadAdjust = 0;
  int trailLow = 0, trail1High = 0, trail2Low = 0xFF, trail2High = 0, trail2Adjust = 0;
  int trail3Low = 0xFF, trail3High = 0, trail3Adjust = 0;
  int perLead = 0, leads = 0;

  bool lead2() const { return lead2High >= lead2Low; }
  bool trail2() const { return trail2High >= trail2Low; }
  int packedLead(int lead) const { return (lead > lead1High ? lead - leadAdjust : lead) - leadLow; }
  int packedTrail(int t) const {
    if (trail2() && t > trail2High) return t - trail3Adjust - trailLow;
    if (t > trail1High) return t - trail2Adjust - trailLow;
    return t - trailLow;
  }
  uint32_t index(uint32_t code) const {
    return static_cast<uint32_t>(perLead * packedLead(static_cast<int>(code >> 8)) +
                                 packedTrail(static_cast<int>(code & 0xFF)) + 1);
  }
  uint32_t lastIndex() const { return static_cast<uint32_t>(perLead * leads); }
};

// Cuts the used lead bytes into two ranges at their widest gap, the second
// range never empty, so that every lead outside the ranges is refused.
bool designLeads(const bool (&used)[256], CodeSpace &cs, std::string &err) {
  std::vector<int> l;
  for (int b = 0; b < 256; ++b)
    if (used[b]) l.push_back(b);
  if (l.empty()) {
    err = "no lead bytes";
    return false;
  }
  cs.leadLow = l.front();
  if (l.size() == 1) {
    cs.lead1High = l.front();
    cs.leads = 1;
    return true;   // the second range stays empty: a table of single bytes
  }
  int cut = static_cast<int>(l.size()) - 2;   // default: the last lead alone in the second range
  int widest = 0;
  for (size_t i = 0; i + 1 < l.size(); ++i)
    if (l[i + 1] - l[i] - 1 > widest) widest = l[i + 1] - l[i] - 1, cut = static_cast<int>(i);
  cs.lead1High = widest ? l[cut] : l.back() - 1;
  cs.lead2Low = widest ? l[cut + 1] : l.back();
  cs.lead2High = l.back();
  cs.leadAdjust = cs.lead2Low - cs.lead1High - 1;
  cs.leads = (cs.lead1High - cs.leadLow + 1) + (cs.lead2High - cs.lead2Low + 1);
  return true;
}

// Three trail ranges, the third never empty so that trails beyond it (0xFF
// above all) are refused. The gap before the third range is packed away; the
// gap between the first two stays in the index space, so the widest gap goes
// last.
bool designTrails(const bool (&used)[256], CodeSpace &cs, bool singleBytes, std::string &err) {
  int lo = -1, hi = -1;
  for (int b = 0; b < 256; ++b)
    if (used[b]) hi = b, lo = lo < 0 ? b : lo;
  if (lo < 0) {
    err = "no trail bytes";
    return false;
  }
  cs.trailLow = lo;
  if (singleBytes || hi - lo < 2) {   // one range; the single lead row catches the rest
    cs.trail1High = hi;
    cs.perLead = hi - lo + 1;
    return cs.perLead <= 255 || (err = "too many trail bytes", false);
  }
  auto clear = [&used](int a, int b) {   // no used byte strictly between a and b
    for (int x = a + 1; x < b; ++x)
      if (used[x]) return false;
    return true;
  };
  int bestHigh2 = hi - 1, bestLow3 = hi;
  for (int h2 = lo + 1; h2 < hi; ++h2) {
    if (!used[h2]) continue;
    int l3 = h2 + 1;
    while (l3 <= hi && !used[l3]) ++l3;
    if (l3 - h2 > bestLow3 - bestHigh2) bestHigh2 = h2, bestLow3 = l3;
  }
  int h1 = bestHigh2 - 1, l2 = bestHigh2;
  for (int a = lo; a < bestHigh2; ++a) {
    if (!used[a]) continue;
    int b = a + 1;
    while (b <= bestHigh2 && !used[b]) ++b;
    if (b - a > l2 - h1 && clear(a, b)) h1 = a, l2 = b;
  }
  cs.trail1High = h1;
  cs.trail2Low = l2;
  cs.trail2High = bestHigh2;
  cs.trail3Low = bestLow3;
  cs.trail3High = hi;
  cs.trail2Adjust = l2 - h1 - 1;
  cs.trail3Adjust = bestLow3 - bestHigh2 - 1;
  cs.perLead = (bestHigh2 - lo + 1) + (hi - bestLow3 + 1);
  return cs.perLead <= 255 || (err = "too many trail bytes", false);
}

void put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Unicode value to index: pages of 2^shift values, each a chain of entries
// (index << valueShift | distance to the next listed position); a distance
// too large for the step bits is 0 there and follows in an entry of its own.
// Position 0 is always listed; index 0 there means none. Empty pages share
// one chain at the start of the data array.
struct Chains {
  std::vector<uint16_t> pages, data;
};

Chains buildChains(const std::vector<uint32_t> &uniIndex, uint32_t low, uint32_t high, int pageShift,
                   int valueShift) {
  Chains c;
  uint32_t pageSize = 1u << pageShift, stepMask = (1u << valueShift) - 1;
  auto push = [&c, stepMask, valueShift](uint32_t index, uint32_t step) {
    if (step <= stepMask) {
      c.data.push_back(static_cast<uint16_t>(index << valueShift | step));
    } else {
      c.data.push_back(static_cast<uint16_t>(index << valueShift));
      c.data.push_back(static_cast<uint16_t>(step));
    }
  };
  push(0, pageSize);   // the shared empty page
  for (uint32_t start = 0; start <= high - low; start += pageSize) {
    std::vector<uint32_t> pos;
    for (uint32_t p = 0; p < pageSize && start + p <= high - low; ++p)
      if (uniIndex[low + start + p]) pos.push_back(p);
    if (pos.empty()) {
      c.pages.push_back(0);
      continue;
    }
    c.pages.push_back(static_cast<uint16_t>(c.data.size()));
    if (pos.front() != 0) pos.insert(pos.begin(), 0);
    for (size_t i = 0; i < pos.size(); ++i) {
      uint32_t step = i + 1 < pos.size() ? pos[i + 1] - pos[i] : pageSize - pos[i];
      push(uniIndex[low + start + pos[i]], step);
    }
  }
  return c;
}

bool buildTable(const DoubleBytePage &page, bool singleBytes, RangeTable &out, std::string &err) {
  bool leads[256] = {}, trails[256] = {};
  auto mine = [singleBytes](uint32_t code) { return singleBytes ? (code > 0 && code < 0x100) : code >= 0x100; };
  for (uint32_t code = 0; code < 65536; ++code)
    if (page.codeToUni[code] != kNoChar && mine(code)) leads[code >> 8] = trails[code & 0xFF] = true;
  for (uint32_t u = 1; u < 65536; ++u)
    if (page.uniToCode[u] != kNoCode && mine(page.uniToCode[u]))
      leads[page.uniToCode[u] >> 8] = trails[page.uniToCode[u] & 0xFF] = true;
  CodeSpace cs;
  if (!designLeads(leads, cs, err) || !designTrails(trails, cs, singleBytes, err)) return false;
  uint32_t last = cs.lastIndex();
  if (last > 0x7FFF) {
    err = "more than 32767 codes in one range table";
    return false;
  }
  std::vector<uint16_t> &toUni = out.arrays[0];
  toUni.assign(last + 1, 0xFFFF);
  for (uint32_t code = 0; code < 65536; ++code)
    if (page.codeToUni[code] != kNoChar && mine(code)) toUni[cs.index(code)] = static_cast<uint16_t>(page.codeToUni[code]);
  std::vector<uint32_t> uniIndex(65536, 0);
  uint32_t low = 0xFFFF, high = 0;
  for (uint32_t u = 1; u < 65536; ++u) {
    uint32_t code = page.uniToCode[u];
    if (code == kNoCode || !mine(code)) continue;
    uniIndex[u] = cs.index(code);
    low = std::min(low, u);
    high = std::max(high, u);
  }
  if (low > high) low = 1, high = 0;   // nothing: every value is out of the lookup's bounds
  int valueShift = 1;
  while (valueShift < 15 && (last << (valueShift + 1)) <= 0xFFFF) ++valueShift;
  Chains best;
  int bestShift = 0;
  for (int shift = 3; shift <= 8 && low <= high; ++shift) {
    Chains c = buildChains(uniIndex, low, high, shift, valueShift);
    if (c.data.size() > 0xFFFF || c.pages.size() > 0xFFFF) continue;
    if (!bestShift || c.data.size() + c.pages.size() < best.data.size() + best.pages.size()) best = c, bestShift = shift;
  }
  if (low <= high && !bestShift) {
    err = "the Unicode lookup does not fit its arrays";
    return false;
  }
  out.arrays[1] = best.pages;
  out.arrays[2] = best.data;

  uint8_t *im = out.image;
  std::memset(im, 0, sizeof out.image);
  put16(im + rt::kCodeOfIndex0, 0xFFFF);
  put16(im + rt::kIndexBase, 0);
  put16(im + rt::kFirstBlockLast, last);
  put16(im + rt::kHoleSize, 0xFFFF);   // every index past the last is none
  put16(im + rt::kIndexToUnicodeCount, static_cast<uint32_t>(toUni.size()));
  put16(im + rt::kUnicodeLow, low);
  put16(im + rt::kUnicodeHigh, high);
  im[rt::kPageShift] = static_cast<uint8_t>(bestShift);
  im[rt::kValueShift] = static_cast<uint8_t>(valueShift);
  put16(im + rt::kSubstitution, kSubstitutionCode);
  im[rt::kLeadLow] = static_cast<uint8_t>(cs.leadLow);
  im[rt::kLead1High] = static_cast<uint8_t>(cs.lead1High);
  im[rt::kLead2Low] = static_cast<uint8_t>(cs.lead2Low);
  im[rt::kLead2High] = static_cast<uint8_t>(cs.lead2High);
  im[rt::kTrailLow] = static_cast<uint8_t>(cs.trailLow);
  im[rt::kTrail1High] = static_cast<uint8_t>(cs.trail1High);
  im[rt::kTrail2Low] = static_cast<uint8_t>(cs.trail2Low);
  im[rt::kTrail2High] = static_cast<uint8_t>(cs.trail2High);
  im[rt::kTrail3Low] = static_cast<uint8_t>(cs.trail3Low);
  im[rt::kTrail3High] = static_cast<uint8_t>(cs.trail3High);
  put16(im + rt::kPagesCount, static_cast<uint32_t>(best.pages.size()));
  put16(im + rt::kDataCount, static_cast<uint32_t>(best.data.size()));
  put16(im + rt::kPositionMask, bestShift ? (1u << bestShift) - 1 : 0);
  put16(im + rt::kStepMask, (1u << valueShift) - 1);
  im[rt::kLeadAdjust] = static_cast<uint8_t>(cs.leadAdjust);
  im[rt::kTrail2Adjust] = static_cast<uint8_t>(cs.trail2Adjust);
  im[rt::kTrailsPerLead] = static_cast<uint8_t>(cs.perLead);
  im[rt::kTrail3Adjust] = static_cast<uint8_t>(cs.trail3Adjust);
  return true;
}

}  // namespace

bool designRangeTables(const DoubleBytePage &page, RangeTable (&out)[3], std::string &err) {
  if (!buildTable(page, false, out[0], err) || !buildTable(page, true, out[1], err)) return false;
  std::memset(out[2].image, 0, sizeof out[2].image);   // absent: no index-to-Unicode array
  for (auto &a : out[2].arrays) a.clear();
  return true;
}

}  // namespace kvx::mapbuild
