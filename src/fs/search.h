// The file search: a name cleaned up and tested where it points, or, for a
// plain relative name, tried in each directory of a comma-separated list.
#pragma once

#include "core/context.h"

namespace kvx {

constexpr int kPathMax = 300;   // buffers of 300 characters and a NUL

int fsSearch(const char *name, int kind, char *result, SysGlobals *block);  // 0, 293, 296 or 463
void fsCleanPath(char *text);
int fsRemoveTrailingSeparator(char *text);   // the new length

}  // namespace kvx
