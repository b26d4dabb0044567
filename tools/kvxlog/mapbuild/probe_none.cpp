// The code-page reader of a build without iconv (the Windows cross build):
// every question is answered unavailable, and kvxlog map says so.
#include "mapbuild/codepages.h"

namespace kvx::mapbuild {

bool probeAvailable() { return false; }
PageClass probeClass(const std::string &, std::string &err) {
  err = "this build has no iconv to read code pages from";
  return PageClass::Unknown;
}
bool probeSingleByte(const std::string &, SingleBytePage &, std::string &err) {
  err = "this build has no iconv to read code pages from";
  return false;
}
bool probeDoubleByte(const std::string &, DoubleBytePage &, std::string &err) {
  err = "this build has no iconv to read code pages from";
  return false;
}

}  // namespace kvx::mapbuild
