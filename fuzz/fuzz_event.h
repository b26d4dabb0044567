// What the event-encoder targets share: an event and its form cut out of the
// fuzzer's bytes (strings split at NUL bytes), kept alive in one record.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "evt/sink_wire.h"

namespace kvx::fuzz {

struct FuzzEvent {
  std::vector<std::string> parts;
  std::vector<const char *> strings;
  std::vector<EvtField> fields;
  EvtEvent e{};
  EvtForm form{};
  std::string tag, host, version;
};

// First 16 bytes: type, id, sequence, lost, time, limit and newline; then
// tag NUL host NUL version NUL string NUL string... The tag is the source
// too; the strings after the first are also the values of named fields
// (names of the kinds a note or the context gives, some the journal's own),
// numbers or texts by the bits of the id.
inline bool fuzzEvent(const uint8_t *d, size_t n, FuzzEvent *f) {
  if (n < 16) return false;
  uint32_t w[4];
  std::memcpy(w, d, 16);
  std::string rest(reinterpret_cast<const char *>(d + 16), n - 16);
  size_t at = 0;
  auto next = [&] {
    size_t z = rest.find('\0', at);
    std::string s = rest.substr(at, z == std::string::npos ? std::string::npos : z - at);
    at = z == std::string::npos ? rest.size() : z + 1;
    return s;
  };
  f->tag = next();
  f->host = next();
  f->version = next();
  for (char &c : f->version)  // the library's version is ASCII
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  while (at < rest.size() && f->parts.size() < 64) f->parts.push_back(next());
  if (f->parts.empty()) f->parts.push_back("");
  for (const std::string &s : f->parts) f->strings.push_back(s.c_str());
  f->e = EvtEvent{static_cast<uint16_t>(w[0] & 0x1F),
                  static_cast<uint16_t>(w[0] >> 16),
                  w[1],
                  "SRC",
                  static_cast<uint16_t>(f->strings.size()),
                  f->strings.data(),
                  w[2],
                  0,
                  0,
                  4242,
                  (w[3] & 0xF) == 0 ? (w[3] >> 4) & 0xFF : 0};
  f->e.source = f->tag.c_str();
  static const char *const kNames[] = {"job",
                                       "seconds",
                                       "MESSAGE",
                                       "priority",
                                       "kvx_event_id",
                                       "timestamp",
                                       "a_very_long_field_name_of_forty_characters_x",
                                       "Job",
                                       "n1"};
  for (size_t i = 1; i < f->parts.size() && f->fields.size() < 20; ++i) {
    const char *name = kNames[(w[1] >> (i % 16)) % (sizeof kNames / sizeof *kNames)];
    f->fields.push_back({name, static_cast<uint16_t>(std::strlen(name)), f->parts[i].data(),
                         static_cast<uint16_t>(f->parts[i].size() > 600 ? 600 : f->parts[i].size()),
                         ((w[1] >> i) & 1) != 0, ((w[2] >> i) & 1) != 0});
  }
  f->e.fields = f->fields.data();
  f->e.fieldCount = static_cast<uint16_t>(f->fields.size());
  if (w[1] & 0x80000000u) {
    f->e.messageId = "fbd3616452659b60a06f03e21f4766f1";
    f->e.name = "BackupDone";
  }
  f->e.seconds = static_cast<int32_t>(w[3]) * 1000LL;
  f->e.micros = static_cast<int32_t>(w[2] % 1000000);
  size_t limit = 64 + (w[0] >> 5 & 0x3FFF);
  f->form = EvtForm{f->tag.c_str(), f->host.c_str(), f->version.c_str(), limit, (w[0] & 0x10) != 0};
  return true;
}

// The bytes one encoder makes of the event.
inline std::string encoded(void (*encode)(const EvtEvent &, const EvtForm &, EvtWireBuf *), const FuzzEvent &f) {
  EvtWireBuf out;
  evtWireInit(&out);
  encode(f.e, f.form, &out);
  std::string s(out.data, out.len);
  evtWireFree(&out);
  return s;
}

// Well-formed UTF-8 throughout.
inline bool allUtf8(const char *p, size_t n) {
  const auto *s = reinterpret_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    size_t len = c < 0x80                 ? 1
                 : c >= 0xC2 && c <= 0xDF ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    if (!len || i + len > n) return false;
    uint32_t v = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      v = v << 6 | (s[i + k] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace kvx::fuzz
