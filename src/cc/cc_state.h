// The code-page engine's process state in one record: the conversion map, the
// caches of built handles and of attribute records, and the shared zero
// table. Empty at load; the tests' reset assigns kCcStateAtLoad.
#pragma once
#include <cstdint>

#include "cc/cc_map.h"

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
};
inline constexpr CcState kCcStateAtLoad = {{nullptr, 0, -1, nullptr, false}, nullptr, nullptr, 0, nullptr, nullptr};
extern CcState g_cc;

}  // namespace kvx
