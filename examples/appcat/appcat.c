/* An application with messages of its own: five numbers in its catalog
   (appmsgs.txt, with a German translation in appmsgs.de.txt), named by
   KVXMSGS, and the library's own messages read from the library's catalog
   behind it. Run with LANG=de_DE.UTF-8 for the German texts. */
#include <kvxlog.h>

int main(void) {
  unsigned long long bytes = 5000000000ull;
  evtsetsrc("appcat");
  msgn(20001, "appcat", 1, 2);
  msgn(20002, 42, "input.dat");
  msgn(20003, "input.dat", 93);
  msgn(20004, "output.dat", 13);
  msgn(20005, bytes);         /* %J: a 64-bit number */
  msgn(5194, "CATEGORY.DLL"); /* the library's own */
  msgn(5179, 5, "appcat");
  msgn(24, "KVXMSGS");
  return 0;
}
