// The conversion map: the entry table read from the index of "convmap.cp",
// the open map file that records are read from, and the builders that turn
// records into handle data. A missing or refused map is the empty map. Every
// record is read whole into a buffer of its own size before it is used.
#pragma once
#include <cstdint>

#include "cc/cc_kinds.h"

namespace kvx {

struct MapEntry {
  char from[kCcNameMax];  // upper-cased, NUL-padded; the code page for type 2
  char to[kCcNameMax];    // empty for type 2
  uint32_t recordOffset;  // 0: no record
  uint16_t avail;         // 0: a kind-1 pair refused under flag 0x1
  uint16_t kind;          // type 1: conversion kind; type 2: attribute flags
  uint16_t type;          // mapfile::kTypePair or kTypeAttributes
  uint16_t hash;          // of the pair or attribute key
  void *handle;           // built handle (type 1) or attribute record (type 2)
};

struct ConversionMap {
  MapEntry *entries = nullptr;
  uint32_t count = 0;
  int fd = -1;                 // -1 while no map file is open
  const char *name = nullptr;  // for messages; null while no map is loaded
  bool tried = false;          // the loader has run
};

// The conversion map file as the file layer finds and reads it: the file
// layer sits above the engine, so start-up installs these calls.
struct CcMapSource {
  int (*open)(const char **usedName);  // the map read-only, or -1; *usedName the name chosen
  int32_t (*readAt)(int fd, int64_t offset, void *buf, uint32_t count);
  int (*close)(int fd);
};
void ccSetMapSource(const CcMapSource *source);

void ccMapEnsureLoaded();  // loads on first need; a missing map stays empty
void ccMapReset();         // closes the file and forgets the map (tests)
int32_t ccReadMap(uint32_t offset, void *buffer, uint32_t count);
// First entry of the type with the hash and names, in table order; null when none.
MapEntry *ccMapFind(int type, uint16_t hash, const char *fromUpper, const char *toUpper);

int ccLoadAttributes(const char *name, CodePageRecord **recordOut);
int ccReadRangeTables(const char *nameA, const char *nameB, uint16_t pairHash, uint8_t *tablesOut);
int ccBuildDoubleByte(const char *fromName, const char *toName, uint16_t pairHash, uint32_t kind,
                      Conversion **handleOut);
// What a reverse handle's data is, so that an entry whose kind would read it
// as something else is refused rather than installed.
enum CcReverseData { kReverseDoubleByte, kReverseInverseTables };
int ccRegisterReverse(const char *nameA, const char *nameB, const void *data, uint32_t size, CcReverseData what);
int ccBuildSingleByte(const char *fromName, const char *toName, uint32_t kind, const uint8_t *unicodeValues,
                      Conversion **handleOut);

}  // namespace kvx
