// The local syslog form of an arbitrary event: "<PRI>TAG[PID]: ..." on one
// line (a newline only at the end of an event-file line), within the limit
// unless the header alone is longer, the text's bytes as they are.
#include <cstdio>
#include <cstdlib>

#include "fuzz_event.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  kvx::fuzz::FuzzEvent f;
  if (!kvx::fuzz::fuzzEvent(data, size, &f)) return 0;
  // The sink hands the encoder a tag with no blank, colon or bracket.
  for (char &c : f.tag)
    if (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == '[' || c == ']' || c == 0x7F) c = '_';
  f.form.tag = f.tag.c_str();
  std::string line = kvx::fuzz::encoded(kvx::evtEncodeLocal, f);
  int pri = 0, used = 0;
  if (std::sscanf(line.c_str(), "<%d>%n", &pri, &used) != 1 || pri < 8 || pri > 15) std::abort();
  std::string head = "<" + std::to_string(pri) + ">" + f.tag + "[4242]: ";
  if (line.compare(0, head.size(), head) != 0) std::abort();
  size_t body = f.form.newline ? line.size() - 1 : line.size();
  if (f.form.newline && line.back() != '\n') std::abort();
  if (line.find_first_of("\r\n") < body) std::abort();
  std::string keep = head + (f.e.lost ? "" : "event " + std::to_string(f.e.id) + ": ");
  if (line.compare(0, keep.size(), keep) != 0) std::abort();
  // Longer than the limit only when the header leaves no room for the mark.
  size_t nl = f.form.newline ? 1 : 0;
  if (line.size() > f.form.limit && f.form.limit - 6 - nl > keep.size()) std::abort();
  return 0;
}
