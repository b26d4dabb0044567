// kvxlog msg (not built yet).
#include <cstdio>

#include "commands.h"

namespace kvx::cli {
int cmdMsg(int, char **) {
  std::fprintf(stderr, "kvxlog msg: not available in this build\n");
  return 2;
}
}  // namespace kvx::cli
