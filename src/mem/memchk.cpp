// The memory checker's record keeping: the state word, allocation records under
// owner nodes with their reuse lists, guard words, and start, track, untrack,
// sweep and stop. Its own memory comes from osAlloc/osFree only: going through
// sysAlloc would track the tracker. It never frees a pointer it cannot place.
#include "mem/memchk.h"

#include <cstring>

#include "mem/memchk_internal.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {

// Outside g_state: the one word every allocation wrapper tests inline.
uint32_t g_memchkState = 0;

namespace memchk {

// Constant initialisation puts the record in place before any static constructor runs, so a hook
// called that early finds empty lists.
constinit State g_state = {};

namespace {

const unsigned char kPrefix[kGuardLen] = {0x14, 0x15, 0x16, 0x17, 0x14, 0x15, 0x16, 0x17};
const unsigned char kSuffix[kGuardLen] = {0x17, 0x16, 0x15, 0x14, 0x17, 0x16, 0x15, 0x14};

// Either bit makes the checker record. The halted bit is left out: a halted checker takes no new
// records, yet its nonzero state word still brings frees here.
constexpr uint32_t kActive = kMemchkTracking | kMemchkGuarding;

// size counts the guard words too and must be at least 16. In a 40-byte block they take bytes 0 to
// 7 and 32 to 39, which leaves 24 for the caller.
void writeGuards(void *block, size_t size) {
  auto *b = static_cast<unsigned char *>(block);
  std::memcpy(b, kPrefix, kGuardLen);
  std::memcpy(b + size - kGuardLen, kSuffix, kGuardLen);
}

// Our own records and nodes carry guard words as well, 8 bytes either side.
void *itemAlloc(size_t size) {
  auto *b = static_cast<unsigned char *>(osAlloc(size + 2 * kGuardLen));
  if (!b) return nullptr;
  writeGuards(b, size + 2 * kGuardLen);
  // Callers hold the address past the prefix, so itemFree and itemCheck must step back by the same
  // 8 bytes.
  return b + kGuardLen;
}

void itemFree(void *item) { osFree(static_cast<unsigned char *>(item) - kGuardLen); }

// A record comes back with stale or uninitialised fields, so memchkTrack has to set each one. A
// reused item still has its guard words from itemAlloc.
Record *takeRecord() {
  if (Record *r = g_state.freeRecords) {
    g_state.freeRecords = r->next;
    return r;
  }
  return static_cast<Record *>(itemAlloc(sizeof(Record)));
}

Node *takeNode() {
  if (Node *n = g_state.freeNodes) {
    g_state.freeNodes = n->next;
    return n;
  }
  return static_cast<Node *>(itemAlloc(sizeof(Node)));
}

void giveRecord(Record *r) {
  if (g_memchkState & kActive) {
    r->next = g_state.freeRecords;
    g_state.freeRecords = r;
  } else {
    itemFree(r);
  }
}

void giveNode(Node *n) {
  if (g_memchkState & kActive) {
    n->next = g_state.freeNodes;
    g_state.freeNodes = n;
  } else {
    itemFree(n);
  }
}

// The address the program knows the block by: a guarded system block at 0x1000 is matched as
// 0x1008, an unguarded one as 0x1000.
void *callerAddr(const Record *r) {
  return (r->flags & kRecGuarded) ? static_cast<unsigned char *>(r->addr) + kGuardLen : r->addr;
}

const char *lastComponent(const char *name) {
  const char *last = name;
  for (const char *p = name; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return last;
}

bool sweepDue() {
  uint16_t every = g_state.options[kMemchkOptSweepInterval];
  // 0 must not reach the modulo below. With an interval of 3, calls 1 and 2 skip the sweep and
  // call 3 makes it.
  if (every <= 1) return true;
  return ++g_state.sweepCount % every == 0;
}

void freeList(Record *r) {
  while (r) {
    Record *next = r->next;
    itemFree(r);
    r = next;
  }
}

// Every record and node goes; with retain, records of guarded blocks still
// out move to the retained list so that their frees find the system block.
void freeAll(bool retain) {
  for (Node *n = g_state.nodes; n;) {
    Node *nextNode = n->next;
    for (Record *r = n->head; r;) {
      // Read before the record is freed or relinked, since both destroy the way to the rest of the
      // list.
      Record *next = r->next;
      if (retain && (r->flags & kRecGuarded)) {
        r->next = g_state.retained;
        g_state.retained = r;
      } else {
        itemFree(r);
      }
      r = next;
    }
    itemFree(n);
    n = nextNode;
  }
  g_state.nodes = nullptr;
  freeList(g_state.freeRecords);
  g_state.freeRecords = nullptr;
  for (Node *n = g_state.freeNodes; n;) {
    Node *next = n->next;
    itemFree(n);
    n = next;
  }
  g_state.freeNodes = nullptr;
}

// Matches by address alone, whatever the owner, because the nodes are gone by the time a record is
// retained.
bool takeRetained(void *addr, void **result) {
  for (Record **link = &g_state.retained; *link; link = &(*link)->next) {
    Record *r = *link;
    if (callerAddr(r) != addr) continue;
    *link = r->next;
    *result = r->addr;
    itemFree(r);
    // With the last retained block home there is nothing left to translate, so the wrappers can
    // bypass the checker again. After a stomp the word stays halted.
    if (!g_state.retained && g_memchkState == kMemchkHalted && !g_state.stompSeen) g_memchkState = 0;
    return true;
  }
  return false;
}

enum class Walk { kFound, kNotFound, kBlockDamaged, kItemDamaged };

// Finds and drops the record of addr under owner. With check, every node and
// record met on the way is tested as in a sweep.
Walk lookup(void *owner, void *addr, bool check, void **result) {
  for (Node *n = g_state.nodes; n; n = n->next) {
    if (check && itemCheck(n, sizeof(Node))) return Walk::kItemDamaged;
    if (n->owner != owner) continue;
    // Walking by the address of the link lets dropRecord unlink the first record and a later one
    // in the same way.
    for (Record **link = &n->head; *link; link = &(*link)->next) {
      Record *r = *link;
      if (check) {
        // The record is tested before its address and size are used, as guardCheck would otherwise
        // follow overwritten values. Damage met on the way ends the walk even when it is not in
        // the block being freed.
        if (itemCheck(r, sizeof(Record))) return Walk::kItemDamaged;
        if ((r->flags & kRecGuarded) && guardCheck(r->addr, r->size)) return Walk::kBlockDamaged;
      }
      if (callerAddr(r) == addr) {
        *result = r->addr;
        // The result is stored first and the walk ends here, because this may free both the record
        // and its node.
        dropRecord(n, link);
        return Walk::kFound;
      }
    }
    // An owner has at most one node, so the rest of the list cannot hold the address.
    return Walk::kNotFound;
  }
  return Walk::kNotFound;
}

}  // namespace

int guardCheck(const void *block, size_t size) {
  const auto *b = static_cast<const unsigned char *>(block);
  int kind = 0;
  if (std::memcmp(b, kPrefix, kGuardLen) != 0) kind |= 1;
  if (std::memcmp(b + size - kGuardLen, kSuffix, kGuardLen) != 0) kind |= 2;
  if (kind) g_state.stompSeen = true;
  return kind;
}

// size is that of the bare item, without guard words. Damage here also marks the lists, since the
// item's own links may be overwritten.
int itemCheck(const void *item, size_t size) {
  int kind = guardCheck(static_cast<const unsigned char *>(item) - kGuardLen, size + 2 * kGuardLen);
  if (kind) g_state.listsDamaged = true;
  return kind;
}

void dropRecord(Node *node, Record **link) {
  Record *r = *link;
  *link = r->next;
  giveRecord(r);
  // A linked node holds at least one record; memchkUntrackOwner relies on that when it reads the
  // head without a test.
  if (node->head) return;
  if (node->prev) node->prev->next = node->next;
  else g_state.nodes = node->next;
  if (node->next) node->next->prev = node->prev;
  giveNode(node);
}

}  // namespace memchk

using namespace memchk;

int memchkStart(int mode, int append, const char *name) {
  // Mode 0 passes and resets the checker settings but sets no state bit, so nothing gets recorded.
  // A running checker must be stopped first.
  if (mode < 0 || mode >= 3 || (g_memchkState & kActive)) return 0;
  if (g_state.chk.log) osFclose(g_state.chk.log);
  g_state.chk = Checker{};
  if (name && *name) {
    int n = txtLength(name);
    // A filter of 50 characters or more fills the array with no NUL, so it is compared by
    // filterLen only.
    if (n > static_cast<int>(sizeof g_state.chk.filter)) n = sizeof g_state.chk.filter;
    std::memcpy(g_state.chk.filter, name, static_cast<size_t>(n));
    g_state.chk.filterLen = static_cast<uint16_t>(n);
  }
  if (append) g_state.chk.flags |= kFlagAppend;
  if (mode == 1) g_memchkState |= kMemchkTracking;
  if (mode == 2) g_memchkState |= kMemchkGuarding;
  g_state.sweepCount = 0;
  return 1;
}

int memchkSetOption(int index, int value) {
  if (index < 1 || index > 4 || value < 0 || value > 32767) return 0;
  g_state.options[index] = static_cast<uint16_t>(value);
  return 1;
}

void memchkMarkFalseLeak() {
  // The mark waits for the next allocation that is really recorded; one turned away by the filter
  // does not use it up.
  if (g_memchkState & kActive) g_state.chk.falseLeak = kRecFalseLeak;
}

// Each early return hands back the address unchanged and unrecorded. The later free then finds no
// record and passes that same address on.
void *memchkTrack(void *owner, void *addr, size_t size, const char *file, int line) {
  if (g_state.stompSeen || !addr || !(g_memchkState & kActive)) return addr;
  // An allocation without a source name passes any filter.
  if (g_state.chk.filterLen && file &&
      txtCompareN(lastComponent(file), g_state.chk.filter, g_state.chk.filterLen) != 0)
    return addr;
  bool guarding = g_memchkState & kMemchkGuarding;
  if (guarding) {
    if (size < 2 * kGuardLen) return addr;
    // This runs before the block is linked in, because its guard words are not written yet and
    // would count as damage.
    if (sweepDue()) memchkSweep(file, line);
    if (g_state.stompSeen) return addr;  // the sweep halted us: the block goes out unguarded
  }

  // Record and node are both obtained before any link changes, so running out of memory leaves the
  // lists as they were.
  Record *r = takeRecord();
  if (!r) return addr;
  Node *n = g_state.nodes;
  while (n && n->owner != owner) n = n->next;
  if (!n) {
    n = takeNode();
    if (!n) {
      giveRecord(r);
      return addr;
    }
    n->flags = 0;
    n->head = nullptr;
    n->owner = owner;
    n->prev = nullptr;
    n->next = g_state.nodes;
    if (g_state.nodes) g_state.nodes->prev = n;
    g_state.nodes = n;
  }
  r->flags = g_state.chk.falseLeak;
  g_state.chk.falseLeak = 0;
  r->size = size;
  r->line = line;
  r->addr = addr;
  r->file = file;
  r->owner = owner;
  r->next = n->head;
  n->head = r;

  void *result = addr;
  if (guarding) {
    r->flags |= kRecGuarded;
    writeGuards(addr, size);
    // For a 40-byte system block the caller gets the address 8 bytes in, with 24 bytes to use.
    result = static_cast<unsigned char *>(addr) + kGuardLen;
  }
  if (g_state.options[kMemchkOptTrace] && logOpen(true))
    logPrintf("%d Alloc 0x%p len %d %s at %d\n", ++g_state.traceNumber, addr, static_cast<int>(size),
              file ? file : "?", line);
  return result;
}

void *memchkUntrack(void *owner, void *addr, const char *file, int line) {
  g_state.chk.file = file;
  g_state.chk.line = line;
  void *result = addr;
  // Retained blocks come first, as they can be out when no node exists. An address found nowhere,
  // such as a block from before the start, is returned as it came.
  if (!takeRetained(addr, &result) && g_state.nodes) {
    // Our own links cannot be trusted once overwritten: leave the block allocated.
    if (g_state.listsDamaged) return nullptr;
    bool check = (g_memchkState & kMemchkGuarding) && !g_state.stompSeen;
    Walk w = lookup(owner, addr, check, &result);
    if (w == Walk::kBlockDamaged) {
      stompFound();
      // The first walk stopped at the damage, so a second one without checks finds the record and
      // lets the block still be freed.
      lookup(owner, addr, false, &result);
    } else if (w == Walk::kItemDamaged) {
      stompFound();
      return nullptr;
    }
  }
  g_state.chk.lastFile = file;
  g_state.chk.lastLine = line;
  if (g_state.options[kMemchkOptTrace] && logOpen(true)) {
    if (g_memchkState & kMemchkGuarding) logPrintf("Free 0x%p %s %d\n", result, file ? file : "?", line);
    else logPrintf("Free 0x%p\n", result);
  }
  return result;
}

void memchkUntrackOwner(void *owner, const char *file, int line) {
  g_state.chk.file = file;
  g_state.chk.line = line;
  if (g_state.listsDamaged) return;
  Node *n = g_state.nodes;
  while (n && n->owner != owner) n = n->next;
  if (!n) return;
  bool trace = g_state.options[kMemchkOptTrace] && logOpen(true);
  bool guarding = g_memchkState & kMemchkGuarding;
  for (bool last = false; !last;) {
    Record *r = n->head;
    // Decided before the drop: the last drop gives back the node too, and its head must not be
    // read after that.
    last = !r->next;
    if (trace) {
      if (guarding) logPrintf("Free block 0x%p %s %d\n", r->addr, file ? file : "?", line);
      else logPrintf("Free block 0x%p\n", r->addr);
    }
    dropRecord(n, &n->head);  // drops n with the last record
  }
}

void memchkSweep(const char *file, int line) {
  g_state.chk.file = file;
  g_state.chk.line = line;
  if (g_state.stompSeen) return;
  for (Node *n = g_state.nodes; n; n = n->next) {
    // Each item is tested before its links are followed, so the sweep does not run along an
    // overwritten pointer.
    if (itemCheck(n, sizeof(Node))) return stompFound();
    for (Record *r = n->head; r; r = r->next) {
      if (itemCheck(r, sizeof(Record))) return stompFound();
      if ((r->flags & kRecGuarded) && guardCheck(r->addr, r->size)) return stompFound();
    }
  }
  // Reached only when all guard words were intact, so this call becomes the last good one. After
  // damage the earlier place stays.
  g_state.chk.lastFile = file;
  g_state.chk.lastLine = line;
  g_state.chk.file = nullptr;
  g_state.chk.line = 0;
}

void memchkStop(const char *file, int line) {
  if (!(g_memchkState & kActive)) return;
  bool guarding = g_memchkState & kMemchkGuarding;
  if (!g_state.stompSeen) {
    if (guarding) {
      g_state.chk.file = file;
      g_state.chk.line = line;
    }
    if (logOpen(false)) {
      if (guarding) stompReport();
      else leakReport();
    } else if (guarding) {
      // With no log to report to, the guard words are still checked before the records go.
      memchkSweep(file, line);
    }
  }
  // Overwritten links cannot be followed, so damaged lists stay allocated. A guarding stop retains
  // the records of blocks still out.
  if (!g_state.listsDamaged) freeAll(guarding);
  logClose();
  if (!g_state.stompSeen) {
    // Halted keeps frees coming here while guarded blocks are out: their callers hold an address 8
    // bytes in, which osFree must not get.
    g_memchkState = g_state.retained ? uint32_t{kMemchkHalted} : 0u;
    std::memset(g_state.options, 0, sizeof g_state.options);
    g_state.chk = Checker{};
  } else {
    g_memchkState = (g_memchkState & ~kActive) | kMemchkHalted;
  }
}

void *memchkAlloc(size_t size, const char *file, int line) {
  ++g_state.calls;
  if (!(g_memchkState & kActive)) return osAlloc(size);
  size_t total = size;
  if (g_memchkState & kMemchkGuarding) {
    // Without this test the sum could wrap and give a block smaller than asked for.
    if (size > SIZE_MAX - 2 * kGuardLen) return nullptr;
    total += 2 * kGuardLen;
  }
  void *p = osAlloc(total);
  if (!p) return nullptr;
  return memchkTrack(nullptr, p, total, file, line);
}

void memchkFree(void *p, const char *file, int line) {
  ++g_state.calls;
  // Null means there is nothing to free, or that the block has to stay allocated because the lists
  // are damaged.
  if (void *block = memchkUntrack(nullptr, p, file, line)) osFree(block);
}

void memchkResetForTests() {
  g_memchkState = kMemchkTracking;  // so that nothing below goes to the reuse lists
  freeAll(false);
  // Only the records go; the blocks they describe still belong to their callers.
  freeList(g_state.retained);
  g_state.retained = nullptr;
  if (g_state.chk.log) osFclose(g_state.chk.log);
  g_state = State{};
  g_memchkState = 0;
}

uint32_t memchkCallsForTests() { return g_state.calls; }

}  // namespace kvx
