// Decides what goes into a conversion map: the Unicode form pairs, each code
// page's pairs to and from UTF-8 (and UTF-16 for double-byte pages), direct
// single-byte tables, the Shift-JIS/EUC pair and the attribute records.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mapbuild/codepages.h"
#include "mapbuild/writer.h"

namespace kvx::mapbuild {

struct BuildOptions {
  std::vector<std::string> pages;                                 // empty: the default list
  std::vector<std::pair<std::string, std::string>> tablePairs;    // direct single-byte tables, both ways
  bool strict = false;   // a default code page that cannot be built fails the build (named ones always do)
};

const std::vector<std::string> &defaultCodePages();
const std::vector<std::pair<std::string, std::string>> &defaultTablePairs();

// The UTF-16 values a single-byte page's record carries: iconv's value for
// each defined byte; a private-use value (U+F700 + byte where free) for each
// byte iconv leaves undefined, so that it survives a round trip and no two
// bytes share a UTF-8 key. False with err when two bytes cannot be told
// apart by the inverse tables.
bool singleByteValues(const SingleBytePage &page, uint16_t (&out)[256], int &undefined, std::string &err);

// Builds the map into w; notes (left-out code pages, dropped codes) go to log.
bool buildMap(const BuildOptions &opt, MapWriter &w, std::string &err, std::FILE *log);

}  // namespace kvx::mapbuild
