// Test helpers for the conversion engine: a small writer of conversion map
// files built on the shared file layout, a fixture that points KVXCONV at such
// a file through the fake platform, and a recorder of the message numbers the
// engine outputs (with their texts when a catalog is there to format them).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cc/cc.h"
#include "cc/mapfile.h"
#include "msg/context.h"
#include "support/fake_sys.h"

namespace kvx::test {

namespace mf = kvx::mapfile;

// Builds a map file: index entries in the order added, records after the index.
class MapWriter {
 public:
  using Bytes = std::vector<uint8_t>;
  // A pair entry; record empty means an entry without a record.
  size_t pair(const std::string &from, const std::string &to, uint8_t kind, const Bytes &record = {}, int avail = 1) {
    entries_.push_back({from, to, kind, mf::kTypePair, avail, record});
    return entries_.size() - 1;
  }
  size_t attributes(const std::string &name, uint8_t flags, const Bytes &record) {
    entries_.push_back({name, "", flags, mf::kTypeAttributes, 1, record});
    return entries_.size() - 1;
  }
  Bytes &record(size_t i) { return entries_[i].record; }
  // Appends bytes after the records; their file offset, valid once no entry is added any more.
  uint32_t tail(const Bytes &b) {
    uint32_t at = mf::kHeaderSize + mf::kEntrySize * static_cast<uint32_t>(entries_.size());
    for (const Entry &e : entries_) at += static_cast<uint32_t>(e.record.size());
    at += static_cast<uint32_t>(tail_.size());
    tail_.insert(tail_.end(), b.begin(), b.end());
    return at;
  }

  static Bytes pairRecord(uint16_t kind, const Bytes &data) {
    Bytes r(mf::kPairSize, 0);
    std::string n = std::to_string(data.size());
    while (n.size() < 4) n = " " + n;
    std::memcpy(r.data() + mf::kPairLength, n.data(), 4);
    if (!data.empty()) std::memcpy(r.data() + mf::kPairData, data.data(), data.size());
    r[mf::kPairKind] = static_cast<uint8_t>(kind >> 8);
    r[mf::kPairKind + 1] = static_cast<uint8_t>(kind);
    return r;
  }
  // A single-byte table record (kind 19) from 256 Unicode values.
  static Bytes sbcsRecord(const std::vector<uint16_t> &u, uint16_t kind = mf::kKindSbcsToUtf8) {
    Bytes d(512);
    for (int b = 0; b < 256; ++b) {
      d[2 * b] = static_cast<uint8_t>(u[b]);
      d[2 * b + 1] = static_cast<uint8_t>(u[b] >> 8);
    }
    return pairRecord(kind, d);
  }
  static Bytes attrRecord(const std::vector<uint8_t> &lengths, int count = 256) {
    Bytes r(mf::kAttrSize, 0);
    std::string n = std::to_string(count);
    while (n.size() < 4) n = " " + n;
    std::memcpy(r.data() + mf::kAttrCount, n.data(), 4);
    for (size_t i = 0; i < lengths.size() && i < 512; ++i) r[mf::kAttrLengths + i] = lengths[i];
    return r;
  }

  Bytes bytes(const char *magic = "4242", int version = 5) const {
    Bytes out(mf::kHeaderSize, ' ');
    std::memcpy(out.data(), magic, 4);
    put(out, mf::kHdrIndexOffset, mf::kHeaderSize, 2);
    put(out, mf::kHdrVersion, static_cast<uint32_t>(version), 2);
    put(out, mf::kHdrCount, static_cast<uint32_t>(entries_.size()), 3);
    uint32_t recordAt = mf::kHeaderSize + mf::kEntrySize * static_cast<uint32_t>(entries_.size());
    Bytes records;
    for (const Entry &e : entries_) {
      Bytes ent(mf::kEntrySize, 0);
      std::memcpy(ent.data() + mf::kEntFrom, e.from.data(), std::min<size_t>(e.from.size(), 20));
      std::memcpy(ent.data() + mf::kEntTo, e.to.data(), std::min<size_t>(e.to.size(), 20));
      uint32_t off = e.record.empty() ? 0 : recordAt + static_cast<uint32_t>(records.size());
      put(ent, mf::kEntOffset, off, 7);
      ent[mf::kEntAvail] = static_cast<uint8_t>('0' + e.avail);
      ent[mf::kEntKind] = e.kind;
      ent[mf::kEntType] = static_cast<uint8_t>('0' + e.type);
      out.insert(out.end(), ent.begin(), ent.end());
      records.insert(records.end(), e.record.begin(), e.record.end());
    }
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), tail_.begin(), tail_.end());
    return out;
  }

  static void put(Bytes &b, uint32_t at, uint32_t v, uint32_t width) {
    std::string s = std::to_string(v);
    while (s.size() < width) s = "0" + s;
    std::memcpy(b.data() + at, s.data(), width);
  }

 private:
  struct Entry {
    std::string from, to;
    uint8_t kind;
    int type, avail;
    Bytes record;
  };
  std::vector<Entry> entries_;
  Bytes tail_;
};

// Records the numbers of catalog messages routed while it is installed.
struct MessageLog {
  std::vector<int> numbers;
  std::vector<std::string> texts;
  bool has(int n) const {
    for (int x : numbers)
      if (x == n) return true;
    return false;
  }
  int count(int n) const {
    int c = 0;
    for (int x : numbers) c += x == n;
    return c;
  }
};
MessageLog &messageLog();
void installMessageRecorder();

// A fresh process with the map path served as KVXCONV (empty: unset).
class CcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the map to a fresh folder and points KVXCONV at it.
  void useMap(const MapWriter::Bytes &file);
  void useMapPath(const std::string &path);
  Conversion *open(const char *from, const char *to, uint32_t flags = 0, int expect = 0);
  FakeSys fake;
  std::string dir;
};

std::vector<uint16_t> latin1();                  // byte b stands for U+00bb
std::string convert(Conversion *h, const std::string &src, uint32_t dstSize, int16_t *result, uint32_t *outLen);

}  // namespace kvx::test
