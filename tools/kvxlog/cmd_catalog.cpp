// kvxlog catalog: compile a catalog source into the binary message file, check
// a translation against its base, dump a message file back to source in the
// reader's code page, or write the .mc file for the Windows message DLL.
// Refuses bad input with the line it stands on and never leaves a partly
// written output file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "catalog/compiler.h"
#include "cc/cc.h"
#include "cc/cc_names.h"
#include "commands.h"
#include "diag/msgids.h"
#include "mapbuild/build.h"
#include "output.h"

namespace kvx::cli {
namespace {

const char kUsage[] =
    "usage: kvxlog catalog compile [--check BASE] SOURCE -o CATALOG\n"
    "       kvxlog catalog check BASE TRANSLATION\n"
    "       kvxlog catalog dump [--raw] CATALOG\n"
    "       kvxlog catalog mc SOURCE -o FILE.mc\n"
    "       kvxlog catalog header SOURCE --namespace NS [--lang c++|c] -o FILE\n"
    "       kvxlog catalog journal SOURCE [TRANSLATION...] -o FILE.catalog\n"
    "       kvxlog catalog po export BASE [TRANSLATION] [--language LL] -o FILE.po\n"
    "       kvxlog catalog po import FILE.po -o TRANSLATION\n"
    "\n"
    "compile  build the binary message catalog (version 62, 81-byte records) from a\n"
    "         source of NUMBER<TAB>TEXT (or NUMBER:NAME<TAB>TEXT) lines, '#' comments and one\n"
    "         codepage<TAB>NAME line;\n"
    "         with --check, SOURCE is a translation of BASE and is checked first;\n"
    "         an application's own messages take the numbers 20000-29999\n"
    "check    each message of TRANSLATION must take the same arguments, by kind and\n"
    "         position, as its text in BASE (the library's own numbers are always\n"
    "         checked); numbers BASE lacks are listed, those TRANSLATION lacks counted\n"
    "dump     print a catalog as source text on standard output, in the reader's\n"
    "         code page (--raw: the catalog's own bytes)\n"
    "mc       write the message-compiler file for the Windows message DLL: every event\n"
    "         identifier 0-32767 shows the event's own text (templates kept as comments)\n"
    "header   write a typed C++ (or, with --lang c, C11) header of the messages\n"
    "journal  write the journal's message catalog of a source and its translations\n"
    "po       a translation as a translators' PO file (a .pot without TRANSLATION), and back\n";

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

// The code page a source names must be one the reader can convert from:
// UTF-8, UNDEFINED, or a page of the conversion map.
bool knownCodePage(const char *name) {
  char canon[kCcNameSize];
  if (!ccCanonicalName(name, canon)) return false;
  if (!std::strcmp(canon, "UTF-8") || !std::strcmp(canon, "UNDEFINED")) return true;
  for (const std::string &page : mapbuild::defaultCodePages())
    if (page == canon) return true;
  return false;
}

// The source's own rules beyond the compiler's: its code page known, and a
// warning for each of the library's numbers in a catalog that is not the
// library's (its numbers come from the library's own catalog, always asked
// after the application's). info is filled for the report.
int checkSource(const char *what, const char *path, const char *out, const std::string &text, CatSourceInfo *info) {
  char err[1024] = {};
  if (catSourceInfo(text.data(), text.size(), info, err, sizeof err) != 0) return fail(what, path, err);
  if (info->codePage[0] && !knownCodePage(info->codePage)) {
    std::string known = "UTF-8";
    for (const std::string &page : mapbuild::defaultCodePages()) known += ", " + page;
    std::fprintf(stderr, "kvxlog catalog %s: %s: line %d: unknown code page '%s'; the reader knows %s, UNDEFINED\n",
                 what, path, info->codePageLine, info->codePage, known.c_str());
    return 1;
  }
  const char *slash = out ? std::strrchr(out, '/') : nullptr;
  if (const char *back = out ? std::strrchr(out, '\\') : nullptr; back && (!slash || back > slash)) slash = back;
  const char *leaf = slash ? slash + 1 : out;
  bool library = leaf && !std::strncmp(leaf, "kvxmsgs", 7) && (leaf[7] == 0 || leaf[7] == '.');
  if (out && !library && info->libraryNumbers > 0)
    std::fprintf(stderr,
                 "kvxlog catalog %s: %s: warning: line %d: message %d is one of the library's own (%d of them "
                 "here); an application's catalog needs none of them, the library's catalog answers them "
                 "(application numbers: %d-%d)\n",
                 what, path, info->firstLibraryLine, info->firstLibraryNumber, info->libraryNumbers, kMsgAppFirst,
                 kMsgAppLast);
  if (out && !library && info->outsideCount > 0)
    std::fprintf(stderr, "kvxlog catalog %s: %s: warning: %d number(s) outside the applications' %d-%d: %s\n", what,
                 path, info->outsideCount, kMsgAppFirst, kMsgAppLast, info->outside);
  return 0;
}

// The translation against its base; 0, or 1 with every mismatch told.
int checkAgainst(const char *what, const char *basePath, const char *path, const std::string &text,
                 CatCheckStats *stats) {
  std::string base, why;
  if (!readFile(basePath, &base, kSourceMax, &why)) return fail(what, basePath, why.c_str());
  char err[8192] = {};
  int r = catCheckTranslation(base.data(), base.size(), text.data(), text.size(), err, sizeof err, stats);
  if (r != 0) return fail(what, r == -2 ? basePath : path, err);
  if (stats->extraCount)
    std::fprintf(stderr, "kvxlog catalog %s: %s: warning: %d number(s) the base %s lacks: %s\n", what, path,
                 stats->extraCount, basePath, stats->extra);
  return 0;
}

int check(int argc, char **argv) {
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text, why;
  if (!readFile(argv[1], &text, kSourceMax, &why)) return fail("check", argv[1], why.c_str());
  CatCheckStats stats;
  if (int r = checkAgainst("check", argv[0], argv[1], text, &stats)) return r;
  CatSourceInfo info;
  if (int r = checkSource("check", argv[1], nullptr, text, &info)) return r;
  CatImage image;   // the library's own numbers, and every other rule of the source
  char err[1024] = {};
  if (catCompile(text.data(), text.size(), &image, err, sizeof err) != 0) return fail("check", argv[1], err);
  catImageFree(&image);
  std::printf("%s: %d translated, %d untranslated, %d not in the base\n", argv[1], stats.matched,
              stats.missingCount, stats.extraCount);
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
  CatCheckStats stats = {};
  if (base)
    if (int r = checkAgainst(what, base, src, text, &stats)) return r;
  char err[1024] = {};
  if (mc) {
    std::string result;
    if (catToMc(text.data(), text.size(), {appendTo, &result}, err, sizeof err) != 0) return fail(what, src, err);
    if (!writeFileSafely(out, result.data(), result.size(), &why))
      return fail(what, out, ("cannot be written: " + why).c_str());
    return 0;
  }
  CatSourceInfo info;
  if (int r = checkSource(what, src, out, text, &info)) return r;
  CatImage image;
  if (catCompile(text.data(), text.size(), &image, err, sizeof err) != 0) return fail(what, src, err);
  bool ok = writeFileSafely(out, image.bytes, image.size, &why, true);  // the unused records as holes
  catImageFree(&image);
  if (!ok) return fail(what, out, ("cannot be written: " + why).c_str());
  std::printf("%s: %d messages", out, info.messages);
  if (base) std::printf(", %d translations matched against %s", stats.matched, base);
  std::printf(", code page %s\n", info.codePage[0] ? info.codePage : "none");
  return 0;
}

}  // namespace

bool convertText(const char *from, const char *to, std::string *text) {
  Conversion *h = nullptr;
  if (!ccOpenBuiltin(from, to, &h) && ccOpenConversion(from, to, 0, &h) != 0) return false;
  if (!h) return true;  // the same page
  std::string converted(4 * text->size() + 16, '\0');
  uint32_t got = 0;
  ccConvert(converted.data(), static_cast<uint32_t>(converted.size()) / ccUnitSize(h), text->data(),
            static_cast<uint32_t>(text->size()), h, &got);  // the room counted in the destination's units
  converted.resize(got);
  *text = converted;
  return true;
}

namespace {

// The dump's text lines in the reader's code page; the codepage line then
// names that page. A conversion that cannot be set up leaves the bytes as they
// are, and says so.
void toReader(std::string *dump) {
  static const char kCp[] = "codepage\t";
  if (dump->compare(0, sizeof kCp - 1, kCp) != 0) return;
  size_t eol = dump->find('\n');
  std::string from = dump->substr(sizeof kCp - 1, eol - (sizeof kCp - 1));
  char target[kCcNameSize], canon[kCcNameSize];
  catTargetCodePage(target);
  if (!ccIsBytePage(target)) std::snprintf(target, sizeof target, "UTF-8");   // a source is a text of bytes
  if (!ccCanonicalName(from.c_str(), canon)) return;
  std::string rest = dump->substr(eol + 1);
  if (!convertText(canon, target, &rest)) {
    std::fprintf(stderr, "kvxlog catalog dump: no conversion from %s to %s; the texts are left in %s\n", canon,
                 target, canon);
    return;
  }
  *dump = std::string(kCp) + target + "\n" + rest;
}

int dump(int argc, char **argv) {
  bool raw = argc == 2 && !std::strcmp(argv[0], "--raw");
  if (argc != 1 && !raw) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char *path = argv[argc - 1];
  std::string bytes, why;
  if (!readFile(path, &bytes, kCatalogMax, &why)) return fail("dump", path, why.c_str());
  std::string result;
  char err[256] = {};
  int r = catDump(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), {appendTo, &result}, err,
                  sizeof err);
  if (!raw) toReader(&result);
  std::fwrite(result.data(), 1, result.size(), stdout);
  return r == 0 ? 0 : fail("dump", path, err);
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
  if (!std::strcmp(argv[0], "journal")) return cmdCatalogJournal(argc - 1, argv + 1);
  if (!std::strcmp(argv[0], "po")) return cmdCatalogPo(argc - 1, argv + 1);
  std::fprintf(stderr, "kvxlog catalog: unknown action '%s'\n%s", argv[0], kUsage);
  return 2;
}

}  // namespace kvx::cli
