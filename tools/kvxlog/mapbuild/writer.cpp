// Lays out the conversion map file. Records follow the index in entry order;
// a range record sits in a 528-byte slot (its kind at 516, where the pair
// read finds it) followed by its tables' arrays, each after a 6-byte count.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cc/cc.h"
#include "mapbuild/writer.h"

#include "output.h"

namespace kvx::mapbuild {
namespace {

namespace mf = kvx::mapfile;

// Writes v in decimal, right-aligned and padded with '0': 42 at width 3 becomes "042". Digits that
// do not fit are lost from the left, so 1234 would become "234"; callers must keep v within the
// width.
void digits(uint8_t *p, uint32_t width, uint32_t v) {
  for (uint32_t i = width; i-- > 0; v /= 10) p[i] = static_cast<uint8_t>('0' + v % 10);
}
// Low byte first: 0x1234 is stored as 34 12.
void put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putKind(uint8_t *rec, uint8_t kind) {   // big-endian in the record
  rec[mf::kPairKind] = 0;
  rec[mf::kPairKind + 1] = kind;
}

}  // namespace

// The empty record makes image store offset 0, so the entry stands in the index alone.
void MapWriter::addPair(const std::string &from, const std::string &to, uint8_t kind) {
  entries_.push_back({from, to, kind, 1, mf::kTypePair, {}, {}});
}

// The caller must ensure that n bytes fit between kPairData and the end of the record. data is not
// read when n is 0.
void MapWriter::addPairRecord(const std::string &from, const std::string &to, uint8_t kind, int avail,
                              const uint8_t *data, uint32_t n) {
  std::vector<uint8_t> rec(mf::kPairSize, 0);
  digits(rec.data() + mf::kPairLength, mf::kPairLengthLen, n);
  if (n) std::memcpy(rec.data() + mf::kPairData, data, n);
  putKind(rec.data(), kind);
  entries_.push_back({from, to, kind, avail, mf::kTypePair, std::move(rec), {}});
}

// The tables are copied into the entry with their file positions still open; image fills those in
// once it knows where the arrays land.
void MapWriter::addRangePair(const std::string &from, const std::string &to, uint8_t kind,
                             const RangeTable (&t)[3]) {
  std::vector<uint8_t> rec(mf::kPairSize, 0);
  digits(rec.data() + mf::kPairLength, mf::kPairLengthLen, 0);
  putKind(rec.data(), kind);
  entries_.push_back({from, to, kind, 1, mf::kTypePair, std::move(rec), {t[0], t[1], t[2]}});
}

// Both arrays must hold 256 bytes. flags travels in the entry's kind field, and the name in from,
// with to left empty.
void MapWriter::addAttributes(const std::string &name, uint8_t flags, const uint8_t *lengths,
                              const uint8_t *trails) {
  std::vector<uint8_t> rec(mf::kAttrSize, 0);
  digits(rec.data() + mf::kAttrCount, mf::kAttrCountLen, 256);
  std::memcpy(rec.data() + mf::kAttrLengths, lengths, 256);
  std::memcpy(rec.data() + mf::kAttrTrails, trails, 256);
  entries_.push_back({name, "", flags, 1, mf::kTypeAttributes, std::move(rec), {}});
}

// Direction matters, so a pair and its reverse are separate entries. Attribute entries are never
// matched.
bool MapWriter::has(const std::string &from, const std::string &to) const {
  for (const Entry &e : entries_)
    if (e.type == mf::kTypePair && e.from == from && e.to == to) return true;
  return false;
}

bool MapWriter::image(std::vector<uint8_t> &out, std::string &err) const {
  if (entries_.size() > 999) {
    err = "more than 999 entries";
    return false;
  }
  const uint32_t indexOffset = mf::kHeaderSize;
  // The index is reserved in full before any record is appended, so offsets taken later stay
  // valid. Zero filling also pads the names.
  out.assign(indexOffset + mf::kEntrySize * entries_.size(), 0);
  std::memcpy(out.data(), mf::kMagic, 4);
  digits(out.data() + mf::kHdrIndexOffset, mf::kHdrIndexOffsetLen, indexOffset);
  digits(out.data() + mf::kHdrVersion, mf::kHdrVersionLen, mf::kVersionMax);
  digits(out.data() + mf::kHdrCount, mf::kHdrCountLen, static_cast<uint32_t>(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry &e = entries_[i];
    // Names must be shorter than their field, so at least one zero byte ends each.
    if (e.from.size() >= mf::kNameLen || e.to.size() >= mf::kNameLen) {
      err = "the name '" + (e.from.size() >= mf::kNameLen ? e.from : e.to) + "' is longer than 19 characters";
      return false;
    }
    uint32_t offset = 0;
    if (!e.record.empty()) {
      offset = static_cast<uint32_t>(out.size());
      size_t at = out.size();
      out.insert(out.end(), e.record.begin(), e.record.end());
      for (size_t t = 0; t < e.tables.size(); ++t) {
        // Positions are patched into a local copy, so the stored entry stays unchanged and image
        // can be called again.
        uint8_t image[mf::kRangeTableSize];
        std::memcpy(image, e.tables[t].image, sizeof image);
        static const uint32_t posField[3] = {mf::rt::kIndexToUnicodePos, mf::rt::kPagesPos, mf::rt::kDataPos};
        for (int a = 0; a < 3; ++a) {
          const std::vector<uint16_t> &arr = e.tables[t].arrays[a];
          if (arr.empty()) continue;
          // The position points at the count, not at the first value. An array of 300 values takes
          // 606 bytes: "000300", then 600 bytes of values.
          uint32_t pos = static_cast<uint32_t>(out.size());
          put32(image + posField[a], pos);
          out.resize(out.size() + mf::rt::kArrayPosSkip + 2 * arr.size());
          digits(out.data() + pos, mf::rt::kArrayPosSkip, static_cast<uint32_t>(arr.size()));
          for (size_t k = 0; k < arr.size(); ++k) put16(out.data() + pos + mf::rt::kArrayPosSkip + 2 * k, arr[k]);
        }
        std::memcpy(out.data() + at + mf::kRangeTables + t * mf::kRangeTableSize, image, sizeof image);
      }
    }
    if (out.size() > 9999999) {
      err = "the map grew past 9999999 bytes, more than its record offsets can hold";
      return false;
    }
    // Taken only now, because growing out may move its buffer and leave an earlier pointer
    // dangling.
    uint8_t *ent = out.data() + indexOffset + mf::kEntrySize * i;
    std::memcpy(ent + mf::kEntFrom, e.from.data(), e.from.size());
    std::memcpy(ent + mf::kEntTo, e.to.data(), e.to.size());
    digits(ent + mf::kEntOffset, mf::kEntOffsetLen, offset);
    // avail and type are written as one digit, so each must be 0 to 9; kind is stored as a raw
    // byte.
    ent[mf::kEntAvail] = static_cast<uint8_t>('0' + e.avail);
    ent[mf::kEntKind] = e.kind;
    ent[mf::kEntType] = static_cast<uint8_t>('0' + e.type);
  }
  return true;
}

// On failure err names the path and the reason; on success it is left alone.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &err) {
  std::string why;
  if (cli::writeFileSafely(path.c_str(), bytes.data(), bytes.size(), &why)) return true;
  err = "cannot write '" + path + "': " + why;
  return false;
}

}  // namespace kvx::mapbuild
