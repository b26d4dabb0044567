// The formatter: arbitrary format text with arguments that are valid both as
// text references and as numbers, so every directive may consume any of them.
#include <cstring>
#include <string>

#include "catalog/directive.h"
#include "kvxlog.h"
#include "support.h"

namespace {
// The caller must pass every argument the directives consume: cut the format
// before the directive that would take more than the 32 words passed, in
// order or by a position it names ("%31$s").
void fitArguments(std::string &format) {
  int words = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t at = i++;
    kvx::DirParsed d = kvx::dirParse(format.c_str() + i, format.size() - i);
    if (d.letter == '%') continue;
    if (!kvx::dirTakesArgument(d.kind)) continue;
    if ((d.position ? d.position : ++words) > 30) {
      format.resize(at);
      return;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  std::string format(reinterpret_cast<const char *>(data), split ? size_t(split - data) : size);
  fitArguments(format);
  std::string rest = split ? std::string(reinterpret_cast<const char *>(split + 1), size - (split - data) - 1) : "";
  std::string a = rest.substr(0, rest.size() / 2), b = rest.substr(rest.size() / 2), c(600, 'x');
  const char *s[4] = {a.c_str(), b.c_str(), c.c_str(), nullptr};
  char out[512];
#define A4 s[0], s[1], s[2], s[3]
  msgb(out, format.c_str(), A4, A4, A4, A4, A4, A4, A4, A4);
  if (size & 1) msgd(format.c_str(), A4, A4, A4, A4, A4, A4, A4, A4);
  else msgt(format.c_str(), A4, A4, A4, A4, A4, A4, A4, A4);
  return 0;
}
