// kvxlog events' reader: an arbitrary event file read as a stream and shown
// escaped. What it shows holds no control byte but the newline ending each
// line and the tab; the raw view gives the lines back as they stand.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "events_read.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!in) return 0;
  char *shown = nullptr;
  size_t shownSize = 0;
  FILE *out = open_memstream(&shown, &shownSize);
  std::string why;
  int r = kvx::cli::eventsShowStream(in, out, false, &why);
  std::fclose(out);
  std::fclose(in);
  for (size_t i = 0; i < shownSize; ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) std::abort();
  }
  if (r != 0 && why.empty()) std::abort();
  std::free(shown);
  in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  out = open_memstream(&shown, &shownSize);
  r = kvx::cli::eventsShowStream(in, out, true, &why);
  std::fclose(out);
  std::fclose(in);
  // Raw lines are the input's, a newline added to a last line without one.
  std::string raw(shown, shownSize), want(reinterpret_cast<const char *>(data), size);
  if (r == 0 && raw != want && raw != want + "\n") std::abort();
  std::free(shown);
  return 0;
}
