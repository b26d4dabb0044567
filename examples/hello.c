/* The first program: a literal message and a catalog message. */
#include <kvxlog.h>

int main(void) {
  char text[512];
  evtsetsrc("hello");                      /* events go out as hello_KAVEX */
  msgd("%BHello from %s, pid-like number %i", "C", 42);
  msgb(text, "formatted into a buffer: %x", 255u);
  msgd("%s", text);
  msgn(5194, "CATEGORY.DLL");              /* a catalog message by number */
  return 0;
}
