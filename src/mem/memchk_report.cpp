// The memory checker's log "memchk<pid>.log" and its reports: the banner, the
// stomp report with hex dumps, the leak report, and the msgd lines that tell
// the user. Every line is formatted into a bounded buffer and flushed at once,
// so the log survives a crash that follows a stomp. The log is never opened
// through a symbolic link or a second link to another file.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "diag/diag.h"
#include "mem/memchk.h"
#include "mem/memchk_internal.h"
#include "mem/pool.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx::memchk {

namespace {

// Writes the checker's findings to one log per process and then tells the user where to look.
// stompFound halts guarding, opens the log and hands over to stompReport, which walks the nodes
// and records in g_state, prints the damage it meets and closes the log before the message goes
// out. leakReport walks the same lists but drops each leak it prints, so it consumes what it
// reports. Text goes through logPrintf, which does nothing without an open log, so logOpen has to
// succeed first.
const char kEquals[] =
    "================================================================================";
const char kDashes[] =
    "--------------------------------------------------------------------------------";
static_assert(sizeof kEquals == 81 && sizeof kDashes == 81);

// Indexed by the result of itemCheck or guardCheck: 1 is damage in front, 2 behind, 3 both. 0
// means intact and is not printed.
const char *const kKinds[4] = {"", "PFRX", "SUFX", "BOTH"};

const char *orUnknown(const char *s) { return s ? s : "?"; }

}  // namespace

// A null from osCtime32 becomes an empty text. The standard time text is 24 characters and a
// newline, so the limit of 24 already leaves the newline out; the search catches one in a shorter
// text.
void memchkTimeText(int32_t t, char *out) {
  const char *s = osCtime32(t);
  txtCopyN(out, s ? s : "", 24);
  if (char *nl = txtFindChar(out, '\n')) *nl = 0;
}

namespace {

void banner() {
  logPrintf("%s\n", kEquals);
  logPrintf("KAVEX MEMORY CHECKER\n\n");
  char date[25];
  memchkTimeText(osNow(), date);
  logPrintf("Date: %s\n", date);
  logPrintf("PID:  %d\n", osGetPid());
  logPrintf("%s\n", kEquals);
}

// Rows of 16: offset, a character view, then the bytes in hex.
void dumpBlock(const void *block, size_t size) {
  if (!block) {
    logPrintf("%s\n", "<<null>>");
  } else {
    const auto *b = static_cast<const unsigned char *>(block);
    for (size_t off = 0; off < size; off += 16) {
      char row[300];
      // Spaces fill the row first so that a short last row keeps its columns. For a block of 20
      // bytes the second row is 000010, a colon, 4 characters, 12 of these spaces, a colon and 4
      // hex pairs.
      std::memset(row, ' ', sizeof row);
      size_t n = size - off < 16 ? size - off : 16;
      size_t pos = static_cast<size_t>(std::snprintf(row, sizeof row, "%06X", static_cast<unsigned>(off)));
      row[pos++] = ':';
      for (size_t i = 0; i < n; ++i) {
        unsigned char c = b[off + i];
        // A raw zero byte would end the row early and a newline would split it, so unprintable
        // bytes become dots.
        row[pos + i] = (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
      }
      pos += 16;
      row[pos++] = ':';
      for (size_t i = 0; i < n; ++i)
        pos += static_cast<size_t>(std::snprintf(row + pos, sizeof row - pos, " %02X", b[off + i]));
      row[pos] = 0;
      logPrintf("%s\n", row);
    }
  }
  logPrintf("\n");
}

// The tracked block of the same owner with the highest address below r's.
Record *prevBlock(Node *n, const Record *r) {
  Record *best = nullptr;
  for (Record *q = n->head; q; q = q->next) {
    // q is checked before its fields are read, and a damaged one ends the search with the best
    // block so far, or null. r is exempt because stompReport has already checked it.
    if (q != r && itemCheck(q, sizeof(Record))) break;
    if (q->addr < r->addr && (!best || q->addr > best->addr)) best = q;
  }
  return best;
}

void stompHeader() {
  logPrintf("\nMemory stomp detected at %s Line %ld", orUnknown(g_state.chk.file), static_cast<long>(g_state.chk.line));
  logPrintf(" (Last Success: %s Line %ld)\n\n", orUnknown(g_state.chk.lastFile), static_cast<long>(g_state.chk.lastLine));
  logPrintf("\nMemory stomp detected:\n");
  logPrintf("======================\n\n");
  logPrintf("Stomp\tSize\tAddress    \tLine\tFile\n");
  logPrintf("%s\n", kDashes);
}

void leakHeadings() {
  logPrintf("Size\t\tLine\tFile\n");
  logPrintf("(bytes)\n");
  logPrintf("%s\n", kDashes);
}

}  // namespace

bool logOpen(bool forTrace) {
  if (g_state.chk.log) return true;
  // After a failed open, trace calls give up at once and send no further message; a report still
  // tries again.
  if (forTrace && (g_state.chk.flags & kFlagLogUnavailable)) return false;
  char name[32];  // "memchk", at most 11 digits, ".log"
  std::snprintf(name, sizeof name, "memchk%d.log", osGetPid());
  // Cleared so that a failure that leaves errno alone is not reported with an old value.
  errno = 0;
  FILE *f = osOpenLog(name, (g_state.chk.flags & kFlagAppend) ? 1 : 0);
  if (!f) {
    int err = errno;
    g_state.chk.flags |= kFlagLogUnavailable;  // before msgd: its own allocations may trace
    diagText("Memory Checker: Could not open %s, errno %d", name, err);
    return false;
  }
  g_state.chk.log = f;
  return true;
}

void logPrintf(const char *fmt, ...) {
  if (!g_state.chk.log) return;
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 1023 characters is cut, its newline included.
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  osFputs(line, g_state.chk.log);
  osFflush(g_state.chk.log);
}

// Clearing the pointer at the end turns later logPrintf calls into no-ops and lets logOpen start
// again.
void logClose() {
  if (!g_state.chk.log) return;
  logPrintf("\nKAVEX Memory checker stopped.\n\n");
  osFclose(g_state.chk.log);
  g_state.chk.log = nullptr;
}

void stompMessage() {
  // The process id as %l: %d would keep only its low 16 bits and name the wrong log.
  diagText("%GMemory Checker: Memory stomp detected (%s Line %l Last success: %s Line %l). "
       "See log file memchk%l.log for more details",
       g_state.chk.file, static_cast<int32_t>(g_state.chk.line), g_state.chk.lastFile, static_cast<int32_t>(g_state.chk.lastLine),
       static_cast<int32_t>(osGetPid()));
}

void stompFound() {
  // Set before any output, so checking is halted whether or not the log opens and whatever
  // stompReport then finds.
  g_memchkState = (g_memchkState & ~static_cast<uint32_t>(kMemchkGuarding)) | kMemchkHalted;
  if (logOpen(false)) {
    stompReport();
  } else {
    logClose();
    stompMessage();
  }
}

void stompReport() {
  // A report asked for while another is walking the lists returns without output.
  if (g_state.inReport) return;
  g_state.inReport = true;
  banner();
  bool damaged = false;
  auto found = [&damaged] {
    if (!damaged) stompHeader();
    damaged = true;
  };
  bool hex = g_state.options[kMemchkOptHexDump] != 0;
  for (Node *n = g_state.nodes; n; n = n->next) {
    // The node is checked before head or next is read. Damage here ends the whole walk, since next
    // may be overwritten and lead anywhere.
    if (int k = itemCheck(n, sizeof(Node))) {
      found();
      logPrintf("%s\t%u\t0x%p\t%d\t%s\n", kKinds[k], static_cast<unsigned>(sizeof(Node)),
                static_cast<void *>(n), kNodeLine, kSrcUtmemchk);
      break;
    }
    for (Record *r = n->head; r; r = r->next) {
      // A damaged record ends only this node's list: the node itself was intact, so the walk goes
      // on with n->next.
      if (int k = itemCheck(r, sizeof(Record))) {
        found();
        logPrintf("%s\t%u\t0x%p\t%d\t%s\n", kKinds[k], static_cast<unsigned>(sizeof(Record)),
                  static_cast<void *>(r), kRecordLine, kSrcUtmemchk);
        break;
      }
      if (!(r->flags & kRecGuarded)) continue;
      int k = guardCheck(r->addr, r->size);
      if (!k) continue;
      found();
      logPrintf("%s\t%u\t0x%p\t%d\t%s\n", kKinds[k], static_cast<unsigned>(r->size), r->addr,
                static_cast<int>(r->line), orUnknown(r->file));
      if (!hex) continue;
      dumpBlock(r->addr, r->size);
      // The block below is of interest only when the front guard is hit (kinds 1 and 3), because
      // writing past that block's end would land there.
      if (k == 2) continue;
      if (Record *prev = prevBlock(n, r)) {
        logPrintf("\tPREV BLOCK:\t%u\t0x%p\t%d\t%s\n", static_cast<unsigned>(prev->size), prev->addr,
                  static_cast<int>(prev->line), orUnknown(prev->file));
        dumpBlock(prev->addr, prev->size);
      }
    }
  }
  g_state.inReport = false;
  // Without damage the log stays open and g_memchkState is unchanged. With damage, guarding stops
  // even when the report was not started by stompFound.
  if (!damaged) {
    logPrintf("\nNo memory stomps detected.\n\n");
    return;
  }
  g_memchkState = (g_memchkState & ~static_cast<uint32_t>(kMemchkGuarding)) | kMemchkHalted;
  logClose();
  stompMessage();
}

void leakReport() {
  banner();
  bool trace = g_state.options[kMemchkOptTrace] != 0;
  bool any = false;
  for (Node *n = g_state.nodes; n;) {
    // Read now, because n may be gone once its records are dropped.
    Node *next = n->next;
    // link is the address of the pointer to the current record, so a drop leaves *link at the
    // successor and the loop need not advance. Only a known false leak moves link on.
    for (Record **link = &n->head; *link;) {
      Record *r = *link;
      if (r->flags & kRecFalseLeak) {
        link = &r->next;
        continue;
      }
      if (!any) {
        logPrintf("\nMemory leaks detected:\n");
        logPrintf("=====================\n\n");
        leakHeadings();
      }
      any = true;
      if (trace)
        logPrintf("%8d\t%d\t%s 0x%p\n", static_cast<int>(r->size), static_cast<int>(r->line),
                  orUnknown(r->file), r->addr);
      else
        logPrintf("%8u\t%d\t%s\n", static_cast<unsigned>(r->size), static_cast<int>(r->line),
                  orUnknown(r->file));
      // Worked out before the drop, because afterwards the head that link points to no longer
      // exists. With a false leak followed by a leak, link is the first record's next, so n
      // survives and the loop ends on a null *link.
      bool last = !r->next && link == &n->head;
      dropRecord(n, link);  // drops n with its last record
      if (last) break;
    }
    n = next;
  }
  if (!any) logPrintf("\nNo memory leaks detected.\n\n");
  if (!g_state.options[kMemchkOptFalseLeaks]) return;

  bool anyFalse = false;
  // The first pass removed every other record, so those left need no flag test.
  for (Node *n = g_state.nodes; n; n = n->next) {
    for (Record *r = n->head; r; r = r->next) {
      if (!anyFalse) {
        logPrintf("\n\nKnown False Memory leaks:\n");
        logPrintf("========================\n\n");
        leakHeadings();
      }
      anyFalse = true;
      if (trace)
        logPrintf("%8u\t%d\t%s 0x%p\n", static_cast<unsigned>(r->size), static_cast<int>(r->line),
                  orUnknown(r->file), r->addr);
      else
        logPrintf("%8u\t%d\t%s\n", static_cast<unsigned>(r->size), static_cast<int>(r->line),
                  orUnknown(r->file));
    }
  }
  if (!anyFalse) logPrintf("\nNo false memory leaks detected.\n\n");
}

}  // namespace kvx::memchk
