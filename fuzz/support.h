// What every fuzz target shares: a quiet platform (standard output dropped,
// so a run prints nothing per input) and a scratch file for byte inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx::fuzz {
void quietPlatform();                                   // install once per process
std::string scratchPath(const char *name);   // in $TMPDIR (else /tmp), named after the process
std::string writeScratch(const char *name, const uint8_t *data, size_t size);  // its path
}  // namespace kvx::fuzz
