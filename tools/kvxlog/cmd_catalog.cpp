// kvxlog catalog (not built yet).
#include <cstdio>

#include "commands.h"

namespace kvx::cli {
int cmdCatalog(int, char **) {
  std::fprintf(stderr, "kvxlog catalog: not available in this build\n");
  return 2;
}
}  // namespace kvx::cli
