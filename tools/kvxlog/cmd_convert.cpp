// kvxlog convert (not built yet).
#include <cstdio>

#include "commands.h"

namespace kvx::cli {
int cmdConvert(int, char **) {
  std::fprintf(stderr, "kvxlog convert: not available in this build\n");
  return 2;
}
}  // namespace kvx::cli
