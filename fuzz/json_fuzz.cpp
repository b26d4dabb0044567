// The event file's JSON form of an arbitrary event (any source name, text and
// named values), read by a strict parser: one object a line, keys once
// each, strings of well-formed UTF-8 with only JSON's escapes and no raw
// control character, numbers in JSON's grammar, the journal's numbers as
// numbers.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz_event.h"
#include "support.h"

namespace {

std::string g_line;  // the form under test, shown when it breaks the grammar
[[noreturn]] void bad(const char *why) {
  std::fprintf(stderr, "not JSON (%s): %s\n", why, g_line.c_str());
  std::abort();
}

struct Reader {
  const std::string &s;
  size_t at = 0;
  char peek() const { return at < s.size() ? s[at] : 0; }
  void expect(char c) {
    if (peek() != c) bad("a character out of place");
    ++at;
  }

  std::string string() {
    expect('"');
    size_t from = at;
    std::string raw;
    for (;;) {
      if (at >= s.size()) bad("a string without its end");
      unsigned char c = static_cast<unsigned char>(s[at++]);
      if (c == '"') break;
      if (c < 0x20) bad("a raw control character");
      if (c != '\\') continue;
      char e = peek();
      ++at;
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at)
          if (!std::isxdigit(static_cast<unsigned char>(peek()))) bad("a \\u without four hex digits");
      } else if (!std::strchr("\"\\/bfnrt", e) || !e) {
        bad("an escape JSON has not");
      }
    }
    raw = s.substr(from, at - 1 - from);
    if (!kvx::fuzz::allUtf8(raw.data(), raw.size())) bad("a string that is not UTF-8");
    return raw;
  }

  void number() {
    size_t from = at;
    if (peek() == '-') ++at;
    if (peek() == '0') ++at;
    else if (peek() >= '1' && peek() <= '9')
      while (peek() >= '0' && peek() <= '9') ++at;
    else bad("a number without digits");
    if (at == from) bad("no number");
  }

  void object() {
    expect('{');
    std::set<std::string> keys;
    for (bool first = true; peek() != '}'; first = false) {
      if (!first) expect(',');
      std::string key = string();
      if (!keys.insert(key).second) bad("a key twice");
      expect(':');
      static const std::set<std::string> kNumbers = {"PRIORITY", "SYSLOG_PID", "KVX_EVENT_ID", "KVX_EVENT_SEQUENCE",
                                                     "KVX_EVENTS_LOST"};
      if (peek() == '"') {
        if (kNumbers.count(key)) bad("a number of the journal's as a string");
        string();
      } else {
        number();
      }
    }
    expect('}');
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  kvx::fuzz::FuzzEvent f;
  if (!kvx::fuzz::fuzzEvent(data, size, &f)) return 0;
  std::string s = kvx::fuzz::encoded(kvx::evtEncodeJson, f);
  g_line = s;
  if (f.form.newline) {
    if (s.empty() || s.back() != '\n') bad("no line end");
    s.pop_back();
  }
  if (s.find('\n') != std::string::npos) bad("a line break inside the line");
  Reader r{s};
  r.object();
  if (r.at != s.size()) bad("bytes after the object");
  return 0;
}
