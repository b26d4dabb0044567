// The file search (placeholder until it lands).
#include "fs/search.h"

#include "txt/txt.h"

namespace kvx {
int fsSearch(const char *name, int, char *result, SysGlobals *) { txtCopyN(result, name, kPathMax); return 0; }
void fsCleanPath(char *) {}
int fsRemoveTrailingSeparator(char *text) { return txtLength(text); }
}  // namespace kvx
