/* A program built from the unpacked Windows kit alone: a literal message, and
 * one of the library's catalog messages, found with DLC unset in the folder
 * of kvxlog.dll. */
#include <kvxlog.h>

int main(void) {
  msgd("Hello from the kit");
  msgn(5194, "NONE.DLL");
  return 0;
}
