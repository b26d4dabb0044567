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
};

}  // namespace kvx
