// The test-side catalog writer (see catalog_writer.h).
#include "support/catalog_writer.h"

#include <cstdio>
#include <fstream>

#include "support/fake_sys.h"

namespace kvx::test {

// Builds a catalog as one byte string in memory and writes it to a file on request. Record k
// starts at k * 81, and the header fields lie in the first 81 bytes, so record 0 would overwrite
// them. The setters return the object for chaining. Record setters grow the image themselves, but
// header setters rely on those first bytes being present, so truncate belongs last.
CatalogWriter::CatalogWriter() : image_(81, '\0') { versionText("62"); }

void CatalogWriter::ensure(size_t size) {
  if (image_.size() < size) image_.resize(size, '\0');
}

// Fills bytes 4 to 8 exactly: a short text clears what was there, a long one is cut before the
// code page at byte 9.
CatalogWriter &CatalogWriter::versionText(const std::string &text) {
  for (int i = 0; i < 5; ++i) image_[4 + i] = i < static_cast<int>(text.size()) ? text[i] : '\0';
  return *this;
}

CatalogWriter &CatalogWriter::versionBinary(unsigned v) {
  // The top byte goes first: 0x01020304 is stored as 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) image_[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  for (int i = 4; i < 9; ++i) image_[i] = '\0';
  return *this;
}

CatalogWriter &CatalogWriter::highest(int n) {
  std::string t = std::to_string(n);
  for (int i = 0; i < 8; ++i) image_[47 + i] = i < static_cast<int>(t.size()) ? t[i] : '\0';
  return *this;
}

CatalogWriter &CatalogWriter::codePage(const std::string &name) {
  for (int i = 0; i < 20; ++i) image_[9 + i] = i < static_cast<int>(name.size()) ? name[i] : '\0';
  return *this;
}

CatalogWriter &CatalogWriter::finalRecord(int k, const std::string &text, char end) {
  size_t at = static_cast<size_t>(k) * 81;
  ensure(at + 81);
  for (size_t i = 0; i < 80; ++i) image_[at + i] = i < text.size() ? text[i] : '\0';
  image_[at + 80] = end;
  return *this;
}

// Six characters and 75 of text fill all 81 bytes, so there is no end byte.
CatalogWriter &CatalogWriter::continuedRecord(int k, const std::string &next6, const std::string &text75) {
  size_t at = static_cast<size_t>(k) * 81;
  ensure(at + 81);
  for (size_t i = 0; i < 6; ++i) image_[at + i] = i < next6.size() ? next6[i] : ' ';
  for (size_t i = 0; i < 75; ++i) image_[at + 6 + i] = i < text75.size() ? text75[i] : 'x';
  return *this;
}

CatalogWriter &CatalogWriter::continuedRecord(int k, int next, const std::string &text75) {
  char six[16];
  std::snprintf(six, sizeof six, "%6d", next);
  return continuedRecord(k, std::string(six, 6), text75);
}

CatalogWriter &CatalogWriter::message(int n, const std::string &text, int *nextFree) {
  size_t done = 0;
  int k = n;
  // Up to 80 characters fit a final record. A text of 200 is split into 75, 75 and 50, and takes
  // two numbers from *nextFree.
  while (text.size() - done > 80) {
    int next = (*nextFree)++;
    continuedRecord(k, next, text.substr(done, 75));
    done += 75;
    k = next;
  }
  return finalRecord(k, text.substr(done));
}

CatalogWriter &CatalogWriter::truncate(size_t bytes) {
  image_.resize(bytes);
  return *this;
}

std::string CatalogWriter::write(const std::string &name) const {
  std::string path = tempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(image_.data(), static_cast<std::streamsize>(image_.size()));
  return path;
}

std::string patternText(size_t n, char first) {
  std::string s;
  // The letters repeat after 26, but 75 is no multiple of 26, so with 'a' first the second piece
  // starts at 'x'.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

}  // namespace kvx::test
