// What the tool writes must arrive, or the tool says so: standard output is
// watched (the library's writes and the tool's own), and files the tool makes
// are written whole under a fresh name of their own and renamed into place,
// never through a link or a file someone else prepared.
#pragma once
#include <cstddef>
#include <string>

namespace kvx::cli {

// Before anything is written: a closed standard stream is held by a stand-in
// that fails every write (so no file the command opens takes its number), and
// the library's writes to standard output are watched.
void outputWatchStart();

// After the command: rc, or 1 with a line on standard error when standard
// output (the library's writes or the tool's own) could not be written.
int outputFinish(int rc);

// Writes data to path through a new temporary file in the same folder, then
// renames it over path; false with the reason (the system's error text) in *error. Nothing is left
// behind on failure, and an existing file (or a link to one) is replaced,
// never written through. A path that is there and not a regular file (a
// device, a FIFO, a link to one) is opened and written as it is, never
// replaced; a directory is refused. With holes, blocks of zeros in a new
// file are left as holes (a sparse file), not stored.
bool writeFileSafely(const char *path, const void *data, size_t n, std::string *error, bool holes = false);

// A text as a terminal can safely show it: control bytes (but the tab), C1
// controls and bytes that are not UTF-8 written as C escapes (\n, \x1b).
std::string escapeForTerminal(const std::string &text);

}  // namespace kvx::cli
