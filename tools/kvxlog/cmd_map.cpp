// kvxlog map build|dump: writes the conversion map from the code pages the
// system's iconv knows, or lists a map's entries. Build needs iconv (Linux);
// dump reads any map and never trusts an offset it has not checked.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cc/cc.h"
#include "commands.h"
#include "mapbuild/build.h"
#include "mapbuild/writer.h"

namespace kvx::cli {
namespace {

namespace mf = kvx::mapfile;
namespace mb = kvx::mapbuild;

// Builds a conversion map from iconv's code pages, or lists the entries of an existing one. cmdMap
// picks the subcommand and hands it the arguments after its name. The build path collects options,
// then makes, serialises and writes the map in that order; the dump path loads the file into
// memory and checks the index and each nonzero record offset against its size. Exit status 2 means
// a bad command line and 1 a failure or a damaged map.
int usage(std::FILE *to) {
  std::fprintf(to,
               "usage: kvxlog map build [-o FILE] [--pair CP1,CP2]... [--strict] [CODEPAGE...]\n"
               "       kvxlog map dump FILE\n\n"
               "build writes the conversion map (default name convmap.cp) from the code pages the\n"
               "system's iconv knows; without CODEPAGE arguments it takes a default list. --pair adds\n"
               "a direct table between two single-byte code pages, both ways. A code page named that\n"
               "cannot be built fails the build; one of the default list is left out with a note,\n"
               "unless --strict is given.\n"
               "dump lists a map's entries.\n");
  return to == stdout ? 0 : 2;
}

// Arguments are read in full before anything is built, so a bad one returns 2 without touching the
// output file. A bare argument adds a code page to opt.pages.
int build(int argc, char **argv) {
  std::string out = "convmap.cp";
  mb::BuildOptions opt;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(stdout);
    if ((a == "-o" || a == "--output") && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--pair" && i + 1 < argc) {
      std::string p = argv[++i];
      size_t comma = p.find(',');
      // Both sides of the comma must be non-empty: "A," and ",B" are refused, while "CP1,CP2" has
      // its comma at 3 and splits into CP1 and CP2.
      if (comma == std::string::npos || comma == 0 || comma + 1 == p.size()) {
        std::fprintf(stderr, "kvxlog map: --pair takes two code pages separated by a comma, not '%s'\n", p.c_str());
        return 2;
      }
      opt.tablePairs.emplace_back(p.substr(0, comma), p.substr(comma + 1));
    } else if (a == "--strict") {
      opt.strict = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "kvxlog map: unknown option '%s'\n", a.c_str());
      return usage(stderr);
    } else {
      opt.pages.push_back(a);
    }
  }
  if (!mb::probeAvailable()) {
    std::fprintf(stderr, "kvxlog map build: not available in this build (it reads code pages from the system's "
                         "iconv); build the map on Linux and copy it\n");
    return 1;
  }
  mb::MapWriter w;
  std::string err;
  std::vector<uint8_t> bytes;
  // The steps run left to right and stop at the first failure, whose reason is in err. The file is
  // written only once the complete image exists.
  if (!mb::buildMap(opt, w, err, stderr) || !w.image(bytes, err) || !mb::writeFile(out, bytes, err)) {
    std::fprintf(stderr, "kvxlog map: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

// Skips anything that is not a digit, so "  42" gives 42 and a field without digits gives 0. Large
// values wrap at 32 bits; callers must check the range themselves, as dump does for offsets.
uint32_t number(const uint8_t *p, uint32_t n) {   // ASCII digits, blanks before them allowed
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
  return v;
}

// A name may fill all kNameLen bytes with no zero after it, so the length is bounded here instead
// of relying on a terminator.
std::string field(const uint8_t *p) {
  size_t n = 0;
  while (n < mf::kNameLen && p[n]) ++n;
  return std::string(reinterpret_cast<const char *>(p), n);
}

int dump(int argc, char **argv) {
  // The count is tested first, so argv[0] is read only when it exists.
  if (argc != 1 || !std::strcmp(argv[0], "--help")) return usage(argc == 1 ? stdout : stderr);
  std::FILE *f = std::fopen(argv[0], "rb");
  if (!f) {
    std::fprintf(stderr, "kvxlog map: cannot open '%s': %s\n", argv[0], std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  // The size test comes first and keeps memcmp off a file too short to hold the header.
  if (b.size() < mf::kHeaderSize || std::memcmp(b.data(), mf::kMagic, 4) != 0) {
    std::fprintf(stderr, "kvxlog map: '%s' is not a conversion map\n", argv[0]);
    return 1;
  }
  uint32_t index = number(&b[mf::kHdrIndexOffset], mf::kHdrIndexOffsetLen);
  uint32_t version = number(&b[mf::kHdrVersion], mf::kHdrVersionLen);
  uint32_t count = number(&b[mf::kHdrCount], mf::kHdrCountLen);
  // The product is taken in 64 bits because count comes from the file. With entries of 64 bytes,
  // for example, a count of 67108864 would multiply to 0 in 32 bits and pass. The loop below
  // relies on this check to stay inside b.
  if (index < mf::kHeaderSize || index + uint64_t{count} * mf::kEntrySize > b.size()) {
    std::fprintf(stderr, "kvxlog map: '%s': the index does not fit in the file\n", argv[0]);
    return 1;
  }
  std::printf("conversion map %s: version %u, %u entries, %zu bytes\n", argv[0], version, count, b.size());
  std::printf("%-20s %-20s %-5s %-18s %8s %s\n", "FROM", "TO", "TYPE", "KIND", "OFFSET", "AVAIL");
  int bad = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = &b[index + i * mf::kEntrySize];
    uint32_t type = number(e + mf::kEntType, 1), offset = number(e + mf::kEntOffset, mf::kEntOffsetLen);
    uint32_t kind = e[mf::kEntKind];
    uint32_t size = type == mf::kTypeAttributes ? mf::kAttrSize : mf::kPairSize;
    const char *note = "";
    // Offset 0 is not checked. For others the whole record must fit: in a file of 1000 bytes,
    // offset 990 with a record of 64 ends at 1054 and is marked. The entry is still listed, but
    // the exit status becomes 1.
    if (offset && offset + uint64_t{size} > b.size()) note = "  (record past the end of the file)", ++bad;
    char kindText[32];
    if (type == mf::kTypeAttributes) {
      std::snprintf(kindText, sizeof kindText, "flags 0x%04x", kind);
    } else {
      uint32_t word = kind;
      // Kinds within the code range stand for a longer word found in a table; the range test also
      // keeps the table index valid. The order bits are masked off only to find the label, and the
      // full word is still printed.
      if (kind >= mf::kRecordCodeFirst && kind <= mf::kRecordCodeLast) word = mf::kRecordCodeWords[kind - mf::kRecordCodeFirst];
      uint32_t masked = word & ~mf::kOrderBits;
      if (word != kind) std::snprintf(kindText, sizeof kindText, "0x%02x=%s/0x%03x", kind, ccKindLabel(masked), word);
      else std::snprintf(kindText, sizeof kindText, "%u %s", kind, ccKindLabel(kind));
    }
    // The strings returned by field live until the end of this statement, which is long enough for
    // printf to use their c_str pointers.
    std::printf("%-20s %-20s %-5s %-18s %8u %u%s\n", field(e + mf::kEntFrom).c_str(), field(e + mf::kEntTo).c_str(),
                type == mf::kTypePair ? "pair" : type == mf::kTypeAttributes ? "attr" : "?", kindText, offset,
                number(e + mf::kEntAvail, 1), note);
  }
  return bad ? 1 : 0;
}

}  // namespace

// The argument count is tested before argv[0] is read. Each subcommand gets the list moved on by
// one, so its own arguments start at index 0.
int cmdMap(int argc, char **argv) {
  if (argc < 1) return usage(stderr);
  if (!std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h")) return usage(stdout);
  if (!std::strcmp(argv[0], "build")) return build(argc - 1, argv + 1);
  if (!std::strcmp(argv[0], "dump")) return dump(argc - 1, argv + 1);
  std::fprintf(stderr, "kvxlog map: unknown subcommand '%s'\n", argv[0]);
  return usage(stderr);
}

}  // namespace kvx::cli
