// The catalog reader with a reader's code page other than the catalog's:
// the first byte picks the catalog's page and the reader's (wide ones
// among them, which are refused), the next eight the numbers, the rest is
// the file. Texts go through the real conversion map.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvxlog.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  static const char *const kPages[] = {"UTF-8",    "ISO8859-1", "SHIFT-JIS", "EUCJIS",   "KOI8-R", "CP1252",
                                       "UTF-16LE", "UTF-32",    "UTF-32BE",  "GB2312",   "BIG5",   "ISO8859-15",
                                       "UTF-16",   "CP437",     "KSC5601",   "UNDEFINED"};
  static bool once = false;
  if (!once) {
    once = true;
    setenv("KVXCONV", KVX_BINARY_DIR "/convmap.cp", 1);
  }
  if (size < 9) return 0;
  const char *from = kPages[data[0] & 15], *to = kPages[data[0] >> 4];
  int32_t numbers[2];
  std::memcpy(numbers, data + 1, 8);
  std::string file(reinterpret_cast<const char *>(data + 9), size - 9);
  if (file.size() < 81) file.resize(81, '\0');
  // The header's code page field is the one the first byte picked.
  std::memset(&file[9], 0, 20);
  std::memcpy(&file[9], from, std::strlen(from));
  setenv("KVX_CODEPAGE", to, 1);
  std::string path =
      kvx::fuzz::writeScratch("kvxmsgs-target", reinterpret_cast<const uint8_t *>(file.data()), file.size());
  evtsetkvxmsg(path.c_str());
  msgClose();
  char out[512];
  const char *a = "argument";
#define A10 a, a, a, a, a, a, a, a, a, a
#define A200 A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10, A10
  int n0 = numbers[0] % 64, n1 = numbers[1] % 4000;
  msgp(0, n0, out, A200);
  msgn(n1, A200);
  msgp(0, n0, out, A200);
  msgClose();
  return 0;
}
