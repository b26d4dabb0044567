// Asks the system's iconv what each code of a code page stands for, one code
// at a time, and (for double-byte pages) which code it picks for each Unicode
// value. Built where the build finds iconv (glibc's); never writes a file.
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "mapbuild/codepages.h"

namespace kvx::mapbuild {

bool probeAvailable() { return true; }

namespace {

// The name the system's iconv knows a code page under ("EUCJIS" is "EUC-JP").
std::string iconvName(const std::string &name) {
  if (name == "EUCJIS") return "EUC-JP";
  if (name == "KSC5601") return "EUC-KR";
  return name;
}

// One open iconv descriptor, closed on every path.
struct Iconv {
  iconv_t cd;
  Iconv(const std::string &to, const std::string &from) : cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

enum class Probe { Char, Incomplete, Illegal, Held, Several };

// Converts the bytes on their own, from the initial state; value receives the
// one character they stand for.
Probe probeBytes(iconv_t cd, const unsigned char *bytes, size_t n, uint32_t &value) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4], out[32];
  std::memcpy(in, bytes, n);
  char *ip = in, *op = out;
  size_t il = n, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  size_t written = sizeof out - ol;
  if (r == static_cast<size_t>(-1)) {
    if (errno == EINVAL) return Probe::Incomplete;
    if (errno == E2BIG) return Probe::Several;
    return written ? Probe::Several : Probe::Illegal;
  }
  if (written == 0) return Probe::Held;  // kept back to combine with what follows
  if (written != 4 || il != 0) return Probe::Several;
  value = static_cast<uint32_t>(static_cast<unsigned char>(out[0])) |
          static_cast<uint32_t>(static_cast<unsigned char>(out[1])) << 8 |
          static_cast<uint32_t>(static_cast<unsigned char>(out[2])) << 16 |
          static_cast<uint32_t>(static_cast<unsigned char>(out[3])) << 24;
  return Probe::Char;
}

bool openDecoder(Iconv &cd, const std::string &name, std::string &err) {
  if (cd.ok()) return true;
  err = "the system's iconv does not know the code page '" + name + "'";
  return false;
}

}  // namespace

PageClass probeClass(const std::string &name, std::string &err) {
  Iconv cd("UTF-32LE", iconvName(name));
  if (!openDecoder(cd, name, err)) return PageClass::Unknown;
  bool multi = false;
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    uint32_t v;
    Probe p = probeBytes(cd.cd, &byte, 1, v);
    if (p == Probe::Held) {
      err = "'" + name + "' keeps characters back to combine them; it is not a code page of fixed characters";
      return PageClass::Unsupported;
    }
    if (p != Probe::Incomplete) continue;
    multi = true;
    for (int t = 1; t < 256; ++t) {
      unsigned char pair[2] = {byte, static_cast<unsigned char>(t)};
      Probe q = probeBytes(cd.cd, pair, 2, v);
      if (q == Probe::Incomplete || q == Probe::Held) {
        err = "'" + name + "' has characters of more than two bytes, or shifts between states";
        return PageClass::Unsupported;
      }
    }
  }
  return multi ? PageClass::DoubleByte : PageClass::SingleByte;
}

bool probeSingleByte(const std::string &name, SingleBytePage &out, std::string &err) {
  Iconv cd("UTF-32LE", iconvName(name));
  if (!openDecoder(cd, name, err)) return false;
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    uint32_t v = 0;
    Probe p = probeBytes(cd.cd, &byte, 1, v);
    out.uni[b] = (p == Probe::Char && v < 0xFFFF) ? v : kNoChar;
  }
  return true;
}

bool probeDoubleByte(const std::string &name, DoubleBytePage &out, std::string &err) {
  Iconv dec("UTF-32LE", iconvName(name));
  if (!openDecoder(dec, name, err)) return false;
  Iconv enc(iconvName(name), "UTF-32LE");
  if (!openDecoder(enc, name, err)) return false;
  out.codeToUni.assign(65536, kNoChar);
  out.uniToCode.assign(65536, kNoCode);
  std::memset(out.lead, 0, sizeof out.lead);
  std::memset(out.trail, 0, sizeof out.trail);
  out.droppedCodes = 0;
  auto keep = [&out](uint32_t code, uint32_t v) {
    if (v < 0xFFFF && (v < 0xD800 || v > 0xDFFF)) out.codeToUni[code] = v;
    else ++out.droppedCodes;
  };
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    uint32_t v = 0;
    Probe p = probeBytes(dec.cd, &byte, 1, v);
    if (p == Probe::Char) keep(static_cast<uint32_t>(b), v);
    if (p == Probe::Several) ++out.droppedCodes;
    if (p != Probe::Incomplete) continue;
    out.lead[b] = true;
    for (int t = 1; t < 256; ++t) {
      unsigned char pair[2] = {byte, static_cast<unsigned char>(t)};
      Probe q = probeBytes(dec.cd, pair, 2, v);
      if (q == Probe::Incomplete) {
        err = "'" + name + "' has characters of more than two bytes";
        return false;
      }
      if (q == Probe::Several) ++out.droppedCodes;
      if (q != Probe::Char) continue;
      out.trail[t] = true;
      keep(static_cast<uint32_t>(b << 8 | t), v);
    }
  }
  // The code iconv writes for each Unicode value (it may differ from the code
  // that reads back as that value).
  for (uint32_t u = 1; u < 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    iconv(enc.cd, nullptr, nullptr, nullptr, nullptr);
    char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF), 0, 0};
    char o[8];
    char *ip = in, *op = o;
    size_t il = 4, ol = sizeof o;
    if (iconv(enc.cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
    size_t n = sizeof o - ol;
    unsigned char b0 = static_cast<unsigned char>(o[0]), b1 = static_cast<unsigned char>(o[1]);
    if (n == 1) out.uniToCode[u] = b0;
    else if (n == 2 && out.lead[b0]) out.uniToCode[u] = static_cast<uint32_t>(b0 << 8 | b1);
  }
  out.uniToCode[0] = 0;
  out.codeToUni[0] = 0;
  return true;
}

}  // namespace kvx::mapbuild
