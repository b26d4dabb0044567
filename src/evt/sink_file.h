// The event file's own part of the module's record (sink_file.cpp): what it
// keeps beside the link to follow a rotated file and bound a FIFO's lines.
#pragma once
#include <cstdint>

#include "os/os.h"

namespace kvx {

struct EvtEventFile {
  bool fifo = false;    // a FIFO: writes never raise SIGPIPE and each line stays in one piece
  bool stamp = false;   // the local form's RFC 3339 time first
  OsFileId file = {};   // the file opened, to tell when its path names another
  int64_t checked = 0;  // the second the path was last compared with it
  // Local time's offset in the second it was last asked for: an offset moves
  // only at the turn of a second, so it is asked once a second, not per event.
  int64_t offsetSecond = INT64_MIN;
  int32_t utcOffset = 0;
};

}  // namespace kvx
