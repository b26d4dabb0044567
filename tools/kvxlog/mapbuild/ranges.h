// Turns a double-byte code page into the three range tables of its map
// record: table 0 for the two-byte codes, table 1 for the single bytes,
// table 2 left out. Pure computation; never touches a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapbuild/codepages.h"

namespace kvx::mapbuild {

inline constexpr uint16_t kSubstitutionCode = 0x003F;   // "?" for a character without code

// One range table: its 160-byte image as stored (the three file positions are
// filled in by the writer) and its index-to-Unicode, page and data arrays.
struct RangeTable {
  uint8_t image[160];
  std::vector<uint16_t> arrays[3];
};

bool designRangeTables(const DoubleBytePage &page, RangeTable (&out)[3], std::string &err);

}  // namespace kvx::mapbuild
