// The message compiler: arbitrary source text compiled into a catalog, the
// catalog dumped back to source, and the source written as a .mc file; the
// same bytes dumped as if they were a catalog (what "kvxlog catalog dump"
// meets in a damaged file). A
// catalog it compiled must dump without a problem, and that dump must compile
// to the same bytes (a text ending in a carriage return cannot survive a
// line-based source, so such inputs skip that last check).
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/compiler.h"
#include "support.h"

namespace {
void append(void *context, const char *data, size_t n) { static_cast<std::string *>(context)->append(data, n); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  const char *src = reinterpret_cast<const char *>(data);
  char err[256];
  std::string mc, raw;
  kvx::catToMc(src, size, {append, &mc}, err, sizeof err);
  kvx::catDump(data, size, {append, &raw}, err, sizeof err);
  kvx::CatImage image;
  if (kvx::catCompile(src, size, &image, err, sizeof err) != 0) return 0;
  std::string dumped;
  if (kvx::catDump(image.bytes, image.size, {append, &dumped}, err, sizeof err) != 0) std::abort();
  if (!std::memchr(src, '\r', size)) {
    kvx::CatImage again;
    if (kvx::catCompile(dumped.data(), dumped.size(), &again, err, sizeof err) != 0) std::abort();
    if (again.size != image.size || std::memcmp(again.bytes, image.bytes, image.size) != 0) std::abort();
    kvx::catImageFree(&again);
  }
  kvx::catImageFree(&image);
  return 0;
}
