// Helpers of the conversion-map suite (see ccmap_support.h).
#include "ccmap_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cc/cc_kinds.h"
#include "support/fake_sys.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace kvx::test {

// Lets the suite feed the same bytes to the engine and to the system's iconv. useMap() comes
// first: it names the built map in KVXCONV and clears the engine's state, after which
// engineConvert() opens and converts in one call. The iconv functions supply the reference
// answers, each call on a descriptor of its own, while utf8() and codeBytes() turn numbers into
// input bytes.
std::string mapPath() { return std::string(KVX_BINARY_DIR) + "/convmap.cp"; }

bool mapPresent() {
  std::FILE *f = std::fopen(mapPath().c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

void useMap() {
#ifdef _WIN32
  _putenv_s("KVXCONV", mapPath().c_str());
#else
  setenv("KVXCONV", mapPath().c_str(), 1);
#endif
  // The resets follow the change of the variable, so that no state from an earlier path outlives
  // it.
  resetProcessState();
  ccResetForTests();
}

namespace {
// dstSize counts 16-bit units for kinds 22, 24 and 29, 32-bit units for 26;
// a two-step conversion counts as its second step.
uint32_t unitSize(const Conversion *h) {
  if (!h) return 1;
  uint16_t k = ccConversionKind(h);
  // Reads the handle's memory as an array of pointers and follows the second one to the second
  // step. This relies on the handle's layout and must change with it.
  if (k == 7) return unitSize(reinterpret_cast<Conversion *const *>(h)[1]);
  return k == 22 || k == 24 || k == 29 ? 2 : k == 26 ? 4 : 1;
}
}  // namespace

Converted engineConvert(const std::string &from, const std::string &to, const Bytes &src) {
  Converted c;
  Conversion *h = nullptr;
  c.open = ccOpenConversion(from.c_str(), to.c_str(), 0x2, &h);
  // On a failed open, result is still 0 and out is empty, so callers must look at open first.
  if (c.open != 0) return c;
  // Four bytes per source byte covers ASCII going to UTF-32; the extra 64 leave room when src is
  // tiny or empty.
  std::vector<uint8_t> dst(4 * src.size() + 64);
  uint32_t outLen = 0;
  c.result = ccConvert(dst.data(), static_cast<uint32_t>(dst.size()) / unitSize(h), src.data(),
                       static_cast<uint32_t>(src.size()), h, &outLen);
  // outLen is taken as a count of bytes, even for kinds whose target size is passed in units.
  c.out.assign(reinterpret_cast<const char *>(dst.data()), outLen);
  return c;
}

// Picks the shortest form by range and does not reject surrogates. U+20AC takes the three-byte
// branch: E0|2, 80|2 and 80|2C give E2 82 AC.
Bytes utf8(uint32_t v) {
  Bytes s;
  if (v < 0x80) {
    s += static_cast<char>(v);
  } else if (v < 0x800) {
    s += static_cast<char>(0xC0 | v >> 6);
    s += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    s += static_cast<char>(0xE0 | v >> 12);
    s += static_cast<char>(0x80 | (v >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | v >> 18);
    s += static_cast<char>(0x80 | (v >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (v >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (v & 0x3F));
  }
  return s;
}

Bytes codeBytes(uint32_t code) {
  Bytes s;
  if (code > 0xFF) s += static_cast<char>(code >> 8);
  s += static_cast<char>(code & 0xFF);
  return s;
}

#ifndef _WIN32
namespace {
std::string systemName(const std::string &n) {
  if (n == "EUCJIS") return "EUC-JP";
  if (n == "KSC5601") return "EUC-KR";
  return n;
}

// Converts from the initial state; out gets what was written even on failure.
bool run(iconv_t cd, const Bytes &src, Bytes &out) {
  // The descriptor is reused after refused inputs, so state left by the previous one has to be
  // cleared.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(4 * src.size() + 16, '\0');
  char *ip = const_cast<char *>(src.data()), *op = out.data();
  size_t il = src.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  out.resize(out.size() - ol);
  // Any count other than -1 passes, including a positive one, which iconv returns for characters
  // converted in a non-reversible way.
  return r != static_cast<size_t>(-1) && il == 0;
}
}  // namespace

bool iconvConvert(const std::string &from, const std::string &to, const Bytes &src, Bytes &out) {
  iconv_t cd = iconv_open(systemName(to).c_str(), systemName(from).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = run(cd, src, out);
  iconv_close(cd);
  return ok;
}

std::vector<uint32_t> iconvCodes(const std::string &cp) {
  std::vector<uint32_t> codes;
  iconv_t cd = iconv_open("UTF-32LE", systemName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return codes;
  Bytes out;
  for (uint32_t b = 1; b < 256; ++b) {
    if (run(cd, codeBytes(b), out)) {
      // UTF-32LE output carries no byte order mark, so four bytes mean exactly one character;
      // codes that yield a sequence of several are left out.
      if (out.size() == 4) codes.push_back(b);
      continue;
    }
    // EINVAL is iconv's report of input that ends inside a character, which marks b as a lead byte
    // worth trying with each trail from 1 to 255.
    if (errno != EINVAL) continue;   // not a lead byte either
    for (uint32_t t = 1; t < 256; ++t)
      if (run(cd, codeBytes(b << 8 | t), out) && out.size() == 4) codes.push_back(b << 8 | t);
  }
  iconv_close(cd);
  return codes;
}

std::vector<uint32_t> iconvRepertoire(const std::string &cp) {
  std::vector<uint32_t> values;
  iconv_t cd = iconv_open(systemName(cp).c_str(), "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return values;
  Bytes out;
  for (uint32_t u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    Bytes in(4, '\0');
    // Two bytes are enough as u stays below 0x10000: U+20AC becomes AC 20 00 00.
    in[0] = static_cast<char>(u & 0xFF);
    in[1] = static_cast<char>(u >> 8);
    if (run(cd, in, out)) values.push_back(u);
  }
  iconv_close(cd);
  return values;
}
#endif

}  // namespace kvx::test
