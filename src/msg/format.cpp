// The message formatter (placeholder: copies the text).
#include "msg/format.h"

#include "txt/txt.h"

namespace kvx {
StdFile g_stdFiles[kStdFiles] = {{0, "tty"}, {1, "tty"}, {-1, ".db"}, {-1, ".bi"}, {-1, "srt"}, {-1, "lbi"},
                                 {-1, "pge"}, {-1, "trp"}, {-1, "msg"}, {-1, ".lg"}, {-1, "bfc"}, {-1, "rcd"}};
uint32_t msgFormat(char *out, const char *format, va_list *) { txtCopyN(out, format, 511); return kFlagConsole; }
}  // namespace kvx
