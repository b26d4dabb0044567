// The registry where the platform has none (Linux): a file-backed key store, one readable text file per
// key under KVX_REGISTRY_DIR (else the package's folder when it can be
// written, else nowhere: keys live in the process), standing in for the
// platform's registry calls, which Linux has not. Results are Windows
// status codes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/os.h"

namespace kvx {

constexpr size_t kEvtStorePathMax = 4096;
#ifndef KVX_SYSTEM_STORE
#define KVX_SYSTEM_STORE "/var/lib/kvxlog"
#endif
inline constexpr char kEvtSystemStore[] = KVX_SYSTEM_STORE;  // the package makes it
constexpr int kEvtStoreMaxKeys = 8;
// A component's file name: a longer escaped name keeps its start and ends in
// '#' and a hash of the whole component ('#' never stands for itself: it is
// written %23). The key file's own header keeps the full key path; this
// leaves room for ".reg" and the temporary name's suffix within NAME_MAX.
constexpr size_t kEvtStorePartMax = 200;

struct EvtStoreKey {
  bool used = false;
  bool inProcess = false;  // no store: the key is kept in the process only
  uint32_t access = 0;
  int dir = -1;                          // the folder that holds the key file
  char leaf[kEvtStorePartMax + 8] = {};  // the key file's name in that folder
  char file[kEvtStorePathMax] = {};      // the key file's full path, for diagnostics
  char name[kEvtStorePathMax] = {};      // the key path as given
};

// The store's part of the module's record.
struct EvtStore {
  EvtStoreKey keys[kEvtStoreMaxKeys];
  bool complained = false;   // the store said once that it cannot be used
  unsigned tempCounter = 0;  // salts temporary names
};

uint32_t evtStoreCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key);
uint32_t evtStoreSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len);
uint32_t evtStoreCloseKey(OsHandle key);
bool evtStoreRoot(char *out, size_t size);  // the store's folder; false: keys are kept in the process
void evtStoreResetForTests();               // the store may say again that it cannot be used

}  // namespace kvx
