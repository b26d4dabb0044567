// The catalog's process state: one record, g_catalog, and the parts it is
// made of (the files the texts come from, a file held in memory). Only the
// catalog's own files and its tests read it; everyone else goes through
// catalog.h.
#pragma once
#include <cstdint>

#include "catalog/catalog.h"
#include "cc/cc_names.h"
#include "fs/search.h"
#include "mem/pool.h"

namespace kvx {

struct Conversion;  // a code-page conversion (cc/cc.h)
struct CacheEntry;  // one cached text (cache.cpp)
struct CacheBlock;  // the entries' storage (cache.cpp)
struct CacheIndex;  // the entries by number, in front of the chains (cache.cpp)

// A catalog file held in memory (memory.cpp): 64 KB blocks, each read the
// first time a record in it is wanted; records come from them with no
// system call.
constexpr uint32_t kCatBlock = 64 * 1024;
constexpr uint32_t kCatMemoryMax = 4u * 1024 * 1024;  // records past this are read from the file
struct CatBlock {
  char *bytes = nullptr;  // null until read
  uint32_t size = 0;      // bytes the read gave (short at the end of the file)
};
struct CatMemory {
  int fd = -1;  // -1: nothing held
  CatBlock blocks[kCatMemoryMax / kCatBlock] = {};
};
void catMemoryRead(int fd, CatMemory *m);  // holds fd's blocks from now on, none read yet
void catMemoryFree(CatMemory *m);
// n bytes at offset as a positioned read of the file gives them (short at
// the end), or -2 when they must be read from the file itself.
int32_t catMemoryRecord(CatMemory *m, int64_t offset, char *buf, uint32_t n);

// A file the texts come from: the catalog in the user's language, or the
// plain catalog behind it, with what its header says.
struct CatSource {
  int fd = -1;                       // -1: none open
  int32_t highest = 0;               // 0 or less: no bound
  Conversion *conversion = nullptr;  // its texts into the target code page; null: none
  CatMemory *memory = nullptr;       // the file's blocks in memory, or null: read by record
  bool translation = false;          // a catalog in the user's language: its texts are held to a plain one's
};

// A catalog asked after the first one: its text in the user's language (or
// its plain file), the plain file behind a translation (fd -1 when none), and
// the name it was found under (from namePool; null when none could be kept).
struct CatComponent {
  CatSource text;
  CatSource plain;
  const char *name = nullptr;
};
// An application names its catalogs in KVXMSGS (a list in the platform's
// PATH separator) or with evtsetkvxmsg; each is asked in order for a number,
// and the library's own catalog after them, so its messages always read.
constexpr int kCatNamedMax = 8;              // names of the list that are opened
constexpr int kCatBehindMax = kCatNamedMax;  // the named ones after the first, and the library's own

// The catalog's process state: its value at load is kCatalogAtLoad, and the
// tests' reset assigns it (keeping the hooks start-up installed).
struct CatalogState {
  int32_t fd = -1;                         // the catalog; -1 while closed
  int32_t depth = 0;                       // nesting of catalog fetches (catEnterFetch, catLeaveFetch)
  int32_t version = 0;                     // from the header
  char codePage[20] = {};                  // the header's code page field
  int32_t highestNumber = 0;               // 0 or less: no bound
  Conversion *conversion = nullptr;        // the catalog's texts into the target; null: none
  char *targetCodePage = nullptr;          // the target: a caller's, or readerTarget
  char *name = nullptr;                    // the name it was opened under (from namePool); null when none
  Pool namePool = {};                      // holds name until the close
  bool quiet = false;                      // a raw text for a tool: replacement texts left to the message after it
  bool ownText = false;                    // the caller has a text of its own: no replacement line at the open
  bool programCatalogTold = false;         // a missing program catalog, or its own texts standing in: told once
  char missingName[kPathMax + 1] = {};     // a catalog of the list not found while others opened
  bool openFailureTold = false;            // a catalog that will not open is told once, afresh once it has opened
  bool translated = false;                 // the catalog is a translation, held to plain
  bool fromFile = false;                   // while a text the cache never keeps is read: records come
                                           // from the file, not the blocks in memory
  CatSource plain;                         // the plain catalog behind a translation (fd -1 when none is open):
                                           // numbers the translation lacks, or gives unusable texts for, come from it
  char readerTarget[kCcNameSize] = {};     // the reader's code page, worked out at each open
  char wideTargetTold[kCcNameSize] = {};   // a reader's code page of 16- or 32-bit units, told once
  char translatedName[kPathMax + 1] = {};  // the name a translation was found under
  CacheEntry **cache = nullptr;            // 200 chain heads, null until the first open
  CacheBlock *cacheBlocks = nullptr;       // where the entries are, the one being filled first
  CacheIndex *cacheIndex = nullptr;        // finds an entry without its chain; null: the chains are walked
  CacheIndex *cacheIndexes = nullptr;      // every index made since the table, newest first, for the close
  uint32_t cacheEntries = 0;               // entries added since the table
  CatHooks hooks = {};                     // from start-up
  CatComponent behind[kCatBehindMax];      // the catalogs asked after this one, in order: the further
                                           // names of KVXMSGS, then the library's own
  int32_t behindCount = 0;
  CatMemory memory;             // the catalog's blocks in memory while open
  CatMemory plainMemory;        // the same for the plain catalog
  uint32_t recordReads = 0;     // records taken from a catalog, from its file or its copy
  int32_t lookupsUnderWay = 0;  // cache lookups without the lock that may hold the table (atomic_ref only)
};
inline constexpr CatalogState kCatalogAtLoad{};
extern constinit CatalogState g_catalog;

}  // namespace kvx
