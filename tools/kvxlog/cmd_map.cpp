// kvxlog map (not built yet).
#include <cstdio>

#include "commands.h"

namespace kvx::cli {
int cmdMap(int, char **) {
  std::fprintf(stderr, "kvxlog map: not available in this build\n");
  return 2;
}
}  // namespace kvx::cli
