// Positions and notes: any catalog text the checks accept is formatted with
// exactly the arguments its signature names, from a list that holds no more
// (support/exact_args.h), so a directive the formatter fetches but the
// signature did not count is a heap overflow.
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "catalog/signature.h"
#include "msg/format.h"
#include "support.h"
#include "support/exact_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  if (size > kvx::kCatAssembly) size = kvx::kCatAssembly;  // no catalog text is longer
  std::string text(reinterpret_cast<const char *>(data), size);
  char letters[kvx::kCatSignatureMax];
  int n = kvx::catArgSignature(text.c_str(), text.size(), letters);
  if (n < 0) return 0;  // refused by every check: never formatted as a catalog text
  static const char kText[] = "t";
  kvx::test::ExactArgs args;
  for (int i = 0; i < n; ++i) {
    switch (letters[i]) {
      case 's': args.text(kText); break;
      case 'J': args.wide(0x123456789ull); break;
      default: args.number(static_cast<uint32_t>(i)); break;
    }
  }
  char out[kvx::kMsgBuffer];
  kvx::msgFormat(out, text.c_str(), args.list());
  return 0;
}
