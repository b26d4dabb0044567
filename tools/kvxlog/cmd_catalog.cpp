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
    "       kvxlog catalog header SOURCE --namespace NS [--lang c++|c] -o FILE\n"
    "\n"
    "compile  build the binary message catalog (version 62, 81-byte records) from a\n"
    "         source of NUMBER<TAB>TEXT (or NUMBER:NAME<TAB>TEXT) lines, '#' comments and one\n"
    "         codepage<TAB>NAME line;\n"
    "         with --check, SOURCE is a translation of BASE and is checked first\n"
    "check    each message of TRANSLATION must take the same arguments, in order, as\n"
    "         its text in BASE (the library's own numbers are always checked)\n"
    "dump     print a catalog as source text on standard output\n"
    "mc       write the message-compiler file for the Windows message DLL: every event\n"
    "         identifier 0-32767 shows the event's own text (templates kept as comments)\n"
    "header   write a typed C++ (or, with --lang c, C11) header of the messages\n";

bool readFile(const char *path, std::string *out) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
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
  std::string base;
  if (!readFile(basePath, &base)) return fail(what, basePath, std::strerror(errno));
  char err[8192] = {};
  if (catCheckTranslation(base.data(), base.size(), text.data(), text.size(), err, sizeof err) != 0)
    return fail(what, path, err);
  return 0;
}

int check(int argc, char **argv) {
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!readFile(argv[1], &text)) return fail("check", argv[1], std::strerror(errno));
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
  std::string text;
  if (!readFile(src, &text)) return fail(what, src, std::strerror(errno));
  if (base)
    if (int r = checkAgainst(what, base, src, text)) return r;
  char err[1024] = {};
  if (mc) {
    std::string result;
    if (catToMc(text.data(), text.size(), {appendTo, &result}, err, sizeof err) != 0) return fail(what, src, err);
    std::string why;
    if (!writeFileSafely(out, result.data(), result.size(), &why))
      return fail(what, out, ("cannot be written: " + why).c_str());
    return 0;
  }
  CatImage image;
  if (catCompile(text.data(), text.size(), &image, err, sizeof err) != 0) return fail(what, src, err);
  std::string why;
  bool ok = writeFileSafely(out, image.bytes, image.size, &why);
  catImageFree(&image);
  return ok ? 0 : fail(what, out, ("cannot be written: " + why).c_str());
}

int dump(int argc, char **argv) {
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string bytes;
  if (!readFile(argv[0], &bytes)) return fail("dump", argv[0], std::strerror(errno));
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
  if (!std::strcmp(argv[0], "header")) return cmdCatalogHeader(argc - 1, argv + 1);
  std::fprintf(stderr, "kvxlog catalog: unknown action '%s'\n%s", argv[0], kUsage);
  return 2;
}

}  // namespace kvx::cli
