// Assembles the conversion map file: the header, the 64-byte index entries in
// the order they were added, the records and the range tables' arrays. It
// only lays bytes out; what the entries mean is the caller's business.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapbuild/ranges.h"

namespace kvx::mapbuild {

class MapWriter {
 public:
  // A conversion pair without a record: the engine takes the entry's kind.
  void addPair(const std::string &from, const std::string &to, uint8_t kind);
  // A pair record: n data bytes (at most 512) and the kind, stored in the
  // record as well as in the entry.
  void addPairRecord(const std::string &from, const std::string &to, uint8_t kind, int avail,
                     const uint8_t *data, uint32_t n);
  // A double-byte pair with its three range tables.
  void addRangePair(const std::string &from, const std::string &to, uint8_t kind, const RangeTable (&t)[3]);
  // An attribute record: flags in the entry, 256 lengths and trail marks.
  void addAttributes(const std::string &name, uint8_t flags, const uint8_t *lengths, const uint8_t *trails);

  size_t entries() const { return entries_.size(); }
  bool has(const std::string &from, const std::string &to) const;

  // The whole file's bytes; false with err when it cannot be laid out (too
  // many entries, a name too long, a file too large for its offsets).
  bool image(std::vector<uint8_t> &out, std::string &err) const;

 private:
  struct Entry {
    std::string from, to;
    uint8_t kind;
    int avail, type;
    std::vector<uint8_t> record;           // empty: no record
    std::vector<RangeTable> tables;        // range pairs: the tables whose arrays follow the record
  };
  std::vector<Entry> entries_;
};

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &err);

}  // namespace kvx::mapbuild
