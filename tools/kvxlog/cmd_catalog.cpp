// kvxlog catalog: compile a catalog source into the binary message file, dump
// a message file back to source, or write the .mc file for the Windows message
// DLL. Refuses bad input with the line it stands on and never leaves a partly
// written output file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/compiler.h"
#include "commands.h"
#include "output.h"

namespace kvx::cli {
namespace {

const char kUsage[] =
    "usage: kvxlog catalog compile [--check BASE] SOURCE -o CATALOG\n"
    "       kvxlog catalog check BASE TRANSLATION\n"
    "       kvxlog catalog dump CATALOG\n"
    "       kvxlog catalog mc SOURCE -o FILE.mc\n"
    "\n"
    "compile  build the binary message catalog (version 62, 81-byte records) from a\n"
    "         source of NUMBER<TAB>TEXT lines, '#' comments and one codepage<TAB>NAME line;\n"
    "         with --check, SOURCE is a translation of BASE and is checked first\n"
    "check    each message of TRANSLATION must take the same arguments, in order, as\n"
    "         its text in BASE (the library's own numbers are always checked)\n"
    "dump     print a catalog as source text on standard output\n"
    "mc       write the message-compiler file for the Windows message DLL: every event\n"
    "         identifier 0-32767 shows the event's own text (templates kept as comments)\n";

// What 32767 messages can hold: a source line is a number, a tab and a text
// of at most 380 characters (with room for comments and a CR per line); a
// catalog is at most 65536 records of 81 bytes (its record numbers are 16-bit).
constexpr size_t kSourceMax = 32767u * 512u;
constexpr size_t kCatalogMax = 65536u * 81u;

// The file at path, at most max bytes; false with the reason in *why.
bool readFile(const char *path, std::string *out, size_t max, std::string *why) {
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while (out->size() <= max && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  if (!ok) *why = std::strerror(errno);
  std::fclose(f);
  if (ok && out->size() > max) {
    *why = "larger than " + std::to_string(max) + " bytes, more than 32767 messages can hold";
    ok = false;
  }
  return ok;
}

void appendTo(void *context, const char *data, size_t n) { static_cast<std::string *>(context)->append(data, n); }

// SOURCE -o OUT [--check BASE], in any order.
bool sourceAndOutput(int argc, char **argv, const char **src, const char **out, const char **base) {
  *src = *out = *base = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) *out = argv[++i];
    else if (!std::strcmp(argv[i], "--check") && i + 1 < argc) *base = argv[++i];
    else if (!*src && argv[i][0] != '-') *src = argv[i];
    else return false;
  }
  return *src && *out;
}

int fail(const char *what, const char *path, const char *reason) {
  std::fprintf(stderr, "kvxlog catalog %s: %s: %s\n", what, path, reason);
  return 1;
}

// The translation against its base; 0, or 1 with every mismatch told.
int checkAgainst(const char *what, const char *basePath, const char *path, const std::string &text) {
  std::string base, why;
  if (!readFile(basePath, &base, kSourceMax, &why)) return fail(what, basePath, why.c_str());
  char err[8192] = {};
  int r = catCheckTranslation(base.data(), base.size(), text.data(), text.size(), err, sizeof err);
  if (r != 0) return fail(what, r == -2 ? basePath : path, err);
  return 0;
}

int check(int argc, char **argv) {
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text, why;
  if (!readFile(argv[1], &text, kSourceMax, &why)) return fail("check", argv[1], why.c_str());
  if (int r = checkAgainst("check", argv[0], argv[1], text)) return r;
  CatImage image;   // the library's own numbers, and every other rule of the source
  char err[1024] = {};
  if (catCompile(text.data(), text.size(), &image, err, sizeof err) != 0) return fail("check", argv[1], err);
  catImageFree(&image);
  return 0;
}

int compile(int argc, char **argv, bool mc) {
  const char *what = mc ? "mc" : "compile";
  const char *src, *out, *base;
  if (!sourceAndOutput(argc, argv, &src, &out, &base) || (mc && base)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text, why;
  if (!readFile(src, &text, kSourceMax, &why)) return fail(what, src, why.c_str());
  if (base)
    if (int r = checkAgainst(what, base, src, text)) return r;
  char err[1024] = {};
  if (mc) {
    std::string result;
    if (catToMc(text.data(), text.size(), {appendTo, &result}, err, sizeof err) != 0) return fail(what, src, err);
    if (!writeFileSafely(out, result.data(), result.size(), &why))
      return fail(what, out, ("cannot be written: " + why).c_str());
    return 0;
  }
  CatImage image;
  if (catCompile(text.data(), text.size(), &image, err, sizeof err) != 0) return fail(what, src, err);
  bool ok = writeFileSafely(out, image.bytes, image.size, &why);
  catImageFree(&image);
  return ok ? 0 : fail(what, out, ("cannot be written: " + why).c_str());
}

int dump(int argc, char **argv) {
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string bytes, why;
  if (!readFile(argv[0], &bytes, kCatalogMax, &why)) return fail("dump", argv[0], why.c_str());
  std::string result;
  char err[256] = {};
  int r = catDump(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), {appendTo, &result}, err,
                  sizeof err);
  std::fwrite(result.data(), 1, result.size(), stdout);
  return r == 0 ? 0 : fail("dump", argv[0], err);
}

}  // namespace

int cmdCatalog(int argc, char **argv) {
  bool help = false;
  for (int i = 0; i < argc; ++i) help = help || isHelp(argv[i]);
  if (argc < 1 || help) {
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : kExitBadArguments;
  }
  if (!std::strcmp(argv[0], "compile")) return compile(argc - 1, argv + 1, false);
  if (!std::strcmp(argv[0], "mc")) return compile(argc - 1, argv + 1, true);
  if (!std::strcmp(argv[0], "dump")) return dump(argc - 1, argv + 1);
  if (!std::strcmp(argv[0], "check")) return check(argc - 1, argv + 1);
  std::fprintf(stderr, "kvxlog catalog: unknown action '%s'\n%s", argv[0], kUsage);
  return 2;
}

}  // namespace kvx::cli
