// The event file as `kvxlog events` shows it: read as a stream, one line at
// a time and each of bounded length, the local and the RFC 5424 forms both
// shown as "SEVERITY TAG[PID]: event N: TEXT" with control bytes escaped.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace kvx::cli {

// No line the library writes is longer than its 8 KiB syslog limit; a file
// with a longer line is not an event file.
constexpr size_t kEventLineMax = 65536;

// One line as shown (no newline); raw: as it stands.
std::string eventsShowLine(const std::string &line, bool raw);

// Shows every line of in on out; 0, or 1 with the reason in *why (a read
// error, a line longer than kEventLineMax: the lines before it are shown).
int eventsShowStream(std::FILE *in, std::FILE *out, bool raw, std::string *why);

}  // namespace kvx::cli
