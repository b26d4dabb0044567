/* A program built against the shared library (the DLL on Windows) that
 * queues numbered lines in thread mode and returns from main without a
 * flush: the library's exit or unload must write every one of them. */
#include <stdio.h>
#include <stdlib.h>

#include "kvxlog.h"

int main(int argc, char **argv) {
  int lines = argc > 1 ? atoi(argv[1]) : 10000;
  int i;
  if (msgAsync("thread") != 0) return 2;
  for (i = 0; i < lines; ++i) msgd("line %i", i);
  return 0;
}
