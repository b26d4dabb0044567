// A small catalog writer for test fixtures, independent of the production
// compiler: it lays out header bytes and 81-byte records exactly as a test
// asks, including layouts no compiler would produce (corrupt chains, short
// files, odd version fields).
#pragma once
#include <string>

namespace kvx::test {

class CatalogWriter {
 public:
  CatalogWriter();                               // version text "62", no code page, no bound

  CatalogWriter &versionText(const std::string &text);   // at byte 4
  CatalogWriter &versionBinary(unsigned v);              // bytes 0-3 big-endian, byte 4 zero
  CatalogWriter &highest(int n);                         // decimal text at byte 47
  CatalogWriter &codePage(const std::string &name);      // at byte 9

  // Record k: a final record (text up to 80 bytes, byte 80 = end), a
  // continued one (next number as six characters, 75 text bytes), or raw.
  CatalogWriter &finalRecord(int k, const std::string &text, char end = '\n');
  CatalogWriter &continuedRecord(int k, const std::string &next6, const std::string &text75);
  CatalogWriter &continuedRecord(int k, int next, const std::string &text75);

  // Message n with its text chained through records from *nextFree on.
  CatalogWriter &message(int n, const std::string &text, int *nextFree);

  CatalogWriter &truncate(size_t bytes);                 // cut the image
  const std::string &bytes() const { return image_; }
  std::string write(const std::string &name) const;      // into a fresh temp folder; the path

 private:
  void ensure(size_t size);
  std::string image_;
};

// A text of n characters, distinct per position so that misplaced pieces show.
std::string patternText(size_t n, char first = 'a');

}  // namespace kvx::test
