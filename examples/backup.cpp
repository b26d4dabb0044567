// kvxlog from C++: literal formats checked while the program compiles, and the
// typed calls generated from backup_messages.txt (backup_messages.hpp).
// Swap two arguments, or give %i a std::string, and this no longer compiles.
#include <kvxlog.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup_messages.hpp"

int main() {
  std::string db = "orders";
  // The program names its catalog (the build's path) unless KVXMSGS does.
  // Without one, each call still prints its own text, and one line on
  // standard error says which catalog was missing.
  if (!std::getenv("KVXMSGS")) evtsetkvxmsg(BACKUP_CATALOG);
  evtsetsrc("backup");
  kvx::msgd("Starting the backup of %s", db);               // a std::string fits %s
  backup::DiskFull("/dev/sda1", 93);
  backup::m20003(std::uint64_t{5} << 30);                   // %J takes a uint64_t
  char text[512];
  backup::text::BackupDone(text, db, 42);                   // formatted, not output
  kvx::msgd("%s (as text)", text);
  backup::BackupDone(db, 42);                               // Backup of orders done in 42 s
  return 0;
}
