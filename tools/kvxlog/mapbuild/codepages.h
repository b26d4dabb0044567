// What the map builder knows about one code page: the Unicode value of every
// code and, for double-byte pages, the code chosen for every Unicode value.
// Filled by asking the system's iconv where the build has it; never writes a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::mapbuild {

inline constexpr uint32_t kNoChar = 0xFFFFFFFF;   // a code without a Unicode value
inline constexpr uint32_t kNoCode = 0xFFFFFFFF;   // a Unicode value without a code

// A single-byte code page: byte b stands for uni[b], or kNoChar when iconv
// refuses it.
struct SingleBytePage {
  uint32_t uni[256];
};

// A double-byte code page: codes are a byte (below 0x100) or lead * 256 + trail.
struct DoubleBytePage {
  std::vector<uint32_t> codeToUni;   // 65536 entries, kNoChar for none
  std::vector<uint32_t> uniToCode;   // 65536 entries (BMP only), kNoCode for none
  bool lead[256];                    // the byte announces a trailing byte
  bool trail[256];                   // the byte ends some valid pair
  int droppedCodes = 0;              // codes whose value cannot be held (beyond the BMP, several characters)
};

enum class PageClass { Unknown, SingleByte, DoubleByte, Unsupported };

// True where this build can ask the system's iconv.
bool probeAvailable();

// Decides what kind of code page the name is; Unsupported with why in err for
// stateful or wider encodings.
PageClass probeClass(const std::string &name, std::string &err);

bool probeSingleByte(const std::string &name, SingleBytePage &out, std::string &err);
bool probeDoubleByte(const std::string &name, DoubleBytePage &out, std::string &err);

}  // namespace kvx::mapbuild
