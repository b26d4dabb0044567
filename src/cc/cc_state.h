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

struct CacheNode;     // one built handle by pair (engine.cpp)
struct TwoStepNode;   // one two-step handle by pair (engine.cpp)

struct CcState {
  ConversionMap map;            // the loaded map; fd -1 and no entries while none is
  CacheNode *cache;             // built handles, most recent first
  TwoStepNode *twoSteps;        // two-step handles, most recent first
  int openDepth;                // nesting of set-ups through other pairs
  CodePageRecord *attrCache;    // attribute records, most recent first
  uint8_t *zeroTable;           // 256 zero bytes shared by unused inverse pointers
  const CcMapSource *mapSource; // how the map file is found and read; null: no map
  CcByteOrder byteOrder;        // set just before a conversion, cleared right after
  const CodePageRecord *processCodePage;
};
inline constexpr CcState kCcStateAtLoad = {{nullptr, 0, -1, nullptr, false}, nullptr, nullptr, 0, nullptr, nullptr,
                                           nullptr, {false, false}, &kCcBuiltinRecord};
extern CcState g_cc;

}  // namespace kvx
