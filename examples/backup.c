/* kvxlog from C with the header generated from backup_messages.txt: every
 * argument is checked with _Generic, so backup_BackupDone(42, "orders") does
 * not compile. */
#include <stdlib.h>

#include "backup_messages.h"

int main(void) {
  if (!getenv("KVXMSGS")) evtsetkvxmsg(BACKUP_CATALOG); /* the program's catalog, unless KVXMSGS names one */
  evtsetsrc("backup");
  backup_DiskFull("/dev/sda1", 93);
  backup_m20003(5ull << 30);
  backup_BackupDone("orders", 42);   /* Backup of orders done in 42 s */
  return backup_BackupDone_ID == 20001 ? 0 : 1;
}
