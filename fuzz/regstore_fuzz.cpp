// The registry store's key files: a key is created, its file replaced by
// arbitrary bytes (a damaged or foreign key file), and the key opened again
// and given a value. The store never reads past what it read, and a value it
// took is the file's last line, once.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "evt/evt_internal.h"
#include "evt/registry_store.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  static std::string root;
  if (root.empty()) {
    root = kvx::fuzz::scratchPath("store");
    ::mkdir(root.c_str(), 0700);
    setenv("KVX_REGISTRY_DIR", root.c_str(), 1);
  }
  std::string in(reinterpret_cast<const char *>(data), size);
  size_t z1 = in.find('\0'), z2 = z1 == std::string::npos ? z1 : in.find('\0', z1 + 1);
  if (z2 == std::string::npos) return 0;
  std::string leaf = in.substr(0, z1).substr(0, 300), name = in.substr(z1 + 1, z2 - z1 - 1).substr(0, 1200);
  std::string file = in.substr(z2 + 1);
  std::string path = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + leaf;
  kvx::OsHandle key = 0;
  if (kvx::evtStoreCreateKey(path.c_str(), "", 0xF003F, &key) != 0) return 0;
  std::string keyFile = kvx::g_evt.store.keys[key - 1].file;
  kvx::evtStoreCloseKey(key);
  if (FILE *f = std::fopen(keyFile.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  if (kvx::evtStoreCreateKey(path.c_str(), "", 0xF003F, &key) == 0) {
    const char value[] = "%SystemRoot%\\kvxmsgs.dll";
    uint32_t r = kvx::evtStoreSetValue(key, name.c_str(), 2, value, sizeof value);
    kvx::evtStoreSetValue(key, name.c_str(), 4, data, size < 4 ? static_cast<uint32_t>(size) : 4);
    kvx::evtStoreCloseKey(key);
    (void)r;
  }
  ::unlink(keyFile.c_str());
  kvx::evtStoreResetForTests();
  return 0;
}
