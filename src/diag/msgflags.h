// The message flags, once: what msgFormat returns for a message and what the
// catalog, the router and the event hook read from it. Kept beside the
// message numbers so that every layer above diag speaks the same bits.
#pragma once
#include <cstdint>

namespace kvx {

enum : uint32_t {
  kFlagStop = 0x0002,
  kFlagLevel9 = 0x0010,
  kFlagO = 0x0020,
  kFlagWarning = 0x0100,
  kFlagSecondary = 0x0200,
  // Nothing in the library sets it; a message whose flags carry it is
  // neither recorded nor cached, as an error is.
  kFlagUnrecorded = 0x0400,
  kFlagConsole = 0x1000,
  kFlagLog = 0x2000,
  kFlagError = 0x4000,
  kFlagMsgt = 0x8000,
  kFlagsNoRecord = kFlagError | kFlagUnrecorded,
};

}  // namespace kvx
