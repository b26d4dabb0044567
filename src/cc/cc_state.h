// The code-page engine's process state in one record: the conversion map and
// where it is read from, the caches of built handles and of attribute
// records, the shared zero table, the byte order of the conversion running
// and the process code page. Empty at load; the tests' reset assigns
// kCcStateAtLoad and keeps the map source start-up installed.
#pragma once
#include <cstdint>

#include "cc/cc_map.h"
#include "cc/cc_unicode.h"

namespace kvx {

struct CacheNode;    // one built handle by pair (engine.cpp)
struct TwoStepNode;  // one two-step handle by pair (engine.cpp)

struct CcState {
  ConversionMap map;                       // the loaded map; fd -1 and no entries while none is
  CacheNode *cache = nullptr;              // built handles, most recent first
  TwoStepNode *twoSteps = nullptr;         // two-step handles, most recent first
  int openDepth = 0;                       // nesting of set-ups through other pairs
  CodePageRecord *attrCache = nullptr;     // attribute records, most recent first
  uint8_t *zeroTable = nullptr;            // 256 zero bytes shared by unused inverse pointers
  const CcMapSource *mapSource = nullptr;  // how the map file is found and read; null: no map
  CcByteOrder byteOrder;                   // set just before a conversion, cleared right after
  const CodePageRecord *processCodePage = &kCcBuiltinRecord;
};
inline constexpr CcState kCcStateAtLoad{};
extern constinit CcState g_cc;

}  // namespace kvx
