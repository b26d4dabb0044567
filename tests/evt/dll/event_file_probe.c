/* A program built against the shared library: two events, a warning and an
   error, whose texts the event-file test looks for in `kvxlog events`. */
#include <kvxlog.h>

int main(void) {
  evtsetsrc("probe");
  msgd("%Wprobe warning: low on disk");
  msgd("%gprobe error: disk full");
  return 0;
}
