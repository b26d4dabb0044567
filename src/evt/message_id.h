// A message's identity across hosts and runs: the 128-bit MESSAGE_ID the
// journal indexes, derived from the catalog's base name and the number
// alone, so the event and the journal catalog built from the source agree.
#pragma once
#include <cstdint>

namespace kvx {

constexpr int kEvtMessageIdSize = 33;  // 32 hex digits and a NUL

// FNV-1a, 128 bits, over the bytes of "BASE:NUMBER" ("bk:20001"), as 32
// lower-case hex digits, the most significant first.
void evtMessageId(const char *baseName, int32_t number, char *out);

}  // namespace kvx
