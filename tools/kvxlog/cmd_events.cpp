// kvxlog events (not built yet).
#include <cstdio>

#include "commands.h"

namespace kvx::cli {
int cmdEvents(int, char **) {
  std::fprintf(stderr, "kvxlog events: not available in this build\n");
  return 2;
}
}  // namespace kvx::cli
