// The file search: a name cleaned up and tested where it points, or, for a
// plain relative name, tried in each directory of a comma-separated list from
// the system-globals block. Works in fixed 301-byte buffers, allocates nothing
// and reports nothing: it only returns file status codes.
#pragma once

#include "fs/file.h"
#include "os/os.h"

namespace kvx {

constexpr int kPathMax = 300;   // buffers of 300 characters and a NUL

// The separator of real paths is the platform's (osPathSeparator). Slashes
// are folded to it; on Linux a backslash is an ordinary character of a name.

enum FsNameClass : int { kNamePlain, kNameRooted, kNameDotOrDrive, kNameParent };

FsNameClass fsNameClass(const char *name);
// 0 found (result holds the path), 293, 296 or 463 (result holds the cleaned name).
int fsSearch(const char *name, int kind, char *result, SysGlobals *block);
// The file fsSearch finds, opened with fsOpen's flags: its descriptor, or -1
// when it is not found or will not open (result as fsSearch leaves it).
int fsSearchOpen(const char *name, int kind, char *result, SysGlobals *block, int flags);
void fsCleanPath(char *text, char sep = osPathSeparator());               // in place
int fsRemoveTrailingSeparator(char *text, char sep = osPathSeparator());  // the new length

}  // namespace kvx
