// The event file's lines without the time each starts with: a line that
// does not start with an RFC 3339 time to the millisecond keeps a marker, so
// a test that compares the rest sees the time missing.
#pragma once
#include <regex>
#include <sstream>
#include <string>

namespace kvx::test {

inline std::string evtUnstamped(const std::string &lines) {
  static const std::regex kTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
  std::istringstream in(lines);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    out += std::regex_search(line, m, kTime) ? line.substr(m.length(0)) : "(no time) " + line;
    if (!in.eof()) out += '\n';
  }
  return out;
}

}  // namespace kvx::test
