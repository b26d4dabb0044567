// Loading the conversion map: "convmap.cp" found through the support-file
// locator (KVXCONV), its header checked, its index read into the entry table
// with names upper-cased and keys hashed, and the file kept open for record
// reads. A map that cannot be trusted is refused whole and the map stays empty.
#include "cc/cc_map.h"
#include "cc/cc_state.h"

#include <cstring>

#include "fs/env.h"
#include "fs/file.h"
#include "diag/diag.h"
#include "mem/pool.h"
#include "diag/msgids.h"
#include "txt/txt.h"

namespace kvx {


namespace {
namespace mf = mapfile;

int digits(const uint8_t *p, uint32_t n) { return txtToInt(reinterpret_cast<const char *>(p), static_cast<int>(n)); }

// Upper-cases a 20-byte name field of the file into text and into a
// NUL-padded entry field.
void takeName(char *text, char *field, const uint8_t *raw) {
  ccFieldText(text, reinterpret_cast<const char *>(raw));
  ccUpperName(text, text);
  std::memset(field, 0, kCcNameMax);
  std::memcpy(field, text, static_cast<size_t>(txtLength(text)));
}

// Reads and checks the index; null reason on success.
const char *readIndex(int fd, MapEntry **entriesOut, uint32_t *countOut) {
  uint8_t hdr[mf::kHeaderSize];
  if (readfrmb(fd, 0, hdr, sizeof hdr, 0) != static_cast<int32_t>(sizeof hdr)) return "header cut short";
  if (std::memcmp(hdr + mf::kHdrMagic, mf::kMagic, mf::kHdrMagicLen) != 0) return "no 4242 header";
  int version = digits(hdr + mf::kHdrVersion, mf::kHdrVersionLen);
  if (version < mf::kVersionMin || version > mf::kVersionMax) return "version is not 4 or 5";
  int indexOffset = digits(hdr + mf::kHdrIndexOffset, mf::kHdrIndexOffsetLen);
  int count = digits(hdr + mf::kHdrCount, mf::kHdrCountLen);
  if (indexOffset < static_cast<int>(mf::kHeaderSize)) return "index offset inside the header";
  if (count < 0) return "negative entry count";
  if (count == 0) return nullptr;
  auto *entries = static_cast<MapEntry *>(ccAlloc(static_cast<uint32_t>(count) * sizeof(MapEntry), kSrcCcread, __LINE__));
  if (!entries) {
    diagNumber(kMsgCcNoMemory);
    return "no memory for the index";
  }
  for (int i = 0; i < count; ++i) {
    uint8_t raw[mf::kEntrySize];
    int64_t at = indexOffset + static_cast<int64_t>(i) * mf::kEntrySize;
    if (readfrmb(fd, at, raw, sizeof raw, 0) != static_cast<int32_t>(sizeof raw)) return "index cut short";
    MapEntry *e = &entries[i];
    std::memset(e, 0, sizeof *e);
    char name[kCcNameMax + 1], to[kCcNameMax + 1];
    takeName(name, e->from, raw + mf::kEntFrom);
    takeName(to, e->to, raw + mf::kEntTo);
    int offset = digits(raw + mf::kEntOffset, mf::kEntOffsetLen);
    int type = digits(raw + mf::kEntType, 1);
    if (offset < 0) return "negative record offset";
    if (type != mf::kTypePair && offset == 0) return "entry without a record";
    e->recordOffset = static_cast<uint32_t>(offset);
    e->avail = static_cast<uint16_t>(digits(raw + mf::kEntAvail, 1));
    e->kind = raw[mf::kEntKind];
    e->type = static_cast<uint16_t>(type);
    e->hash = type == mf::kTypeAttributes ? ccAttrHash(name) : ccPairHash(name, to);
  }
  *entriesOut = entries;
  *countOut = static_cast<uint32_t>(count);
  return nullptr;
}
}  // namespace

void ccMapEnsureLoaded() {
  if (g_cc.map.tried) return;
  g_cc.map.tried = true;
  const char *used = nullptr;
  int fd = envLocate(g_sysGlobals, "KVXCONV", "convmap.cp", nullptr, &used);
  if (fd < 0) return;   // no map: every search finds nothing
  if (!used) used = "convmap.cp";
  MapEntry *entries = nullptr;
  uint32_t count = 0;
  const char *reason = readIndex(fd, &entries, &count);
  if (reason) {
    diagNumber(kMsgCcMapCorrupt, used, reason);
    fsClose(fd);
    return;
  }
  int n = txtLength(used);
  char *name = static_cast<char *>(ccAlloc(static_cast<uint32_t>(n) + 1, kSrcCcread, __LINE__));
  if (!name) {
    diagNumber(kMsgCcNoMemory);
    fsClose(fd);
    return;
  }
  std::memcpy(name, used, static_cast<size_t>(n) + 1);
  g_cc.map = {entries, count, fd, name, true};
}

void ccMapReset() {
  if (g_cc.map.fd >= 0) fsClose(g_cc.map.fd);
  g_cc.map = kCcStateAtLoad.map;
}

int32_t ccReadMap(uint32_t offset, void *buffer, uint32_t count) {
  if (g_cc.map.fd < 0) return 0;
  int32_t n = readfrmb(g_cc.map.fd, offset, buffer, count, 0);
  return n < 0 ? 0 : n;
}

MapEntry *ccMapFind(int type, uint16_t hash, const char *fromUpper, const char *toUpper) {
  for (uint32_t i = 0; i < g_cc.map.count; ++i) {
    MapEntry *e = &g_cc.map.entries[i];
    if (e->type == type && e->hash == hash && ccNameIs(e->from, fromUpper) && ccNameIs(e->to, toUpper)) return e;
  }
  return nullptr;
}

}  // namespace kvx
