// The RFC 5424 form of an arbitrary event, parsed by the RFC's grammar:
// <PRI>1 SP TIMESTAMP SP HOSTNAME SP APP-NAME SP PROCID SP MSGID SP
// STRUCTURED-DATA [SP BOM MSG], each header field 1*N PRINTUSASCII ("-"
// when empty), SD-ELEMENTs with their names and escaped values, MSG UTF-8.
#include <cstdio>
#include <cstdlib>

#include "fuzz_event.h"
#include "support.h"

namespace {

std::string g_line;  // the form under test, shown when it breaks the grammar
[[noreturn]] void bad() {
  std::fprintf(stderr, "not RFC 5424: %s\n", g_line.c_str());
  std::abort();
}

bool printable(char c) { return c > 32 && c < 127; }

// A header field of 1..max PRINTUSASCII and the space after it.
std::string field(const std::string &s, size_t *at, size_t max) {
  size_t i = *at;
  while (i < s.size() && s[i] != ' ') {
    if (!printable(s[i])) bad();
    ++i;
  }
  if (i == *at || i - *at > max || i >= s.size()) bad();
  std::string v = s.substr(*at, i - *at);
  *at = i + 1;
  return v;
}

// SD-NAME: 1*32 PRINTUSASCII except = SP ] ".
void sdName(const std::string &s, size_t *at) {
  size_t i = *at;
  while (i < s.size() && printable(s[i]) && s[i] != '=' && s[i] != ']' && s[i] != '"') ++i;
  if (i == *at || i - *at > 32) bad();
  *at = i;
}

void structuredData(const std::string &s, size_t *at) {
  if (*at < s.size() && s[*at] == '-') return void(++*at);
  if (*at >= s.size() || s[*at] != '[') bad();
  while (*at < s.size() && s[*at] == '[') {
    ++*at;
    sdName(s, at);
    while (*at < s.size() && s[*at] == ' ') {
      ++*at;
      sdName(s, at);
      if (s.compare(*at, 2, "=\"") != 0) bad();
      *at += 2;
      for (;; ++*at) {
        if (*at >= s.size()) bad();
        char c = s[*at];
        if (c == '\\') {
          if (*at + 1 >= s.size()) bad();
          ++*at;
          continue;
        }
        if (c == ']') bad();  // must be escaped inside a value
        if (c == '"') break;
      }
      ++*at;
    }
    if (*at >= s.size() || s[*at] != ']') bad();
    ++*at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  kvx::fuzz::FuzzEvent f;
  if (!kvx::fuzz::fuzzEvent(data, size, &f)) return 0;
  std::string s = kvx::fuzz::encoded(kvx::evtEncodeRfc5424, f);
  g_line = s;
  if (f.form.newline) {
    if (s.empty() || s.back() != '\n') bad();
    s.pop_back();
  }
  size_t at = 0;
  if (s[0] != '<') bad();
  size_t gt = s.find('>');
  if (gt == std::string::npos || gt < 2 || gt > 4) bad();
  int pri = std::atoi(s.substr(1, gt - 1).c_str());
  if (pri < 0 || pri > 191 || s.compare(gt + 1, 2, "1 ") != 0) bad();
  at = gt + 3;
  std::string stamp = field(s, &at, 32);
  if (stamp != "-" && (stamp.size() != 27 || stamp[10] != 'T' || stamp.back() != 'Z')) bad();
  field(s, &at, 255);                   // HOSTNAME
  std::string app = field(s, &at, 48);  // APP-NAME
  if (f.tag.size() > 48 && f.tag.compare(f.tag.size() - 6, 6, "_KAVEX") == 0 &&
      app.compare(app.size() - 6, 6, "_KAVEX") != 0)
    bad();
  field(s, &at, 128);  // PROCID
  field(s, &at, 32);   // MSGID
  structuredData(s, &at);
  if (!kvx::fuzz::allUtf8(s.data(), at)) bad();  // the parameter values too
  if (at < s.size()) {
    if (s[at] != ' ' || s.compare(at + 1, 3, "\xEF\xBB\xBF") != 0) bad();
    if (!kvx::fuzz::allUtf8(s.data() + at + 4, s.size() - at - 4)) bad();
    if (s.find('\n', at) != std::string::npos) bad();
  }
  return 0;
}
