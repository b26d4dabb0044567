// kvxlog lint in a build without libclang: it says so.
#include <cstdio>

#include "commands.h"

namespace kvx::cli {

int cmdLint(int, char **) {
  std::fputs(
      "kvxlog lint: this kvxlog was built without libclang, so it cannot read C or C++ sources;\n"
      "build it where libclang's development files are installed (Debian: libclang-dev)\n",
      stderr);
  return kExitBadArguments;
}

}  // namespace kvx::cli
