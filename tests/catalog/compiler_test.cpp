// The message compiler: the layout it writes, its errors, the dump back to
// source and the .mc file; and the library's own catalog source, which must
// give a text for every number the library outputs.
#include <cstring>
#include <fstream>
#include <sstream>

#include "catalog/compiler.h"
#include "catalog/signature.h"
#include "catalog_fixture.h"
#include "diag/msgids.h"

namespace kvx::test {
namespace {

void toString(void *context, const char *data, size_t n) { static_cast<std::string *>(context)->append(data, n); }

std::string compiled(const std::string &src) {
  CatImage img;
  char err[256] = {};
  EXPECT_EQ(catCompile(src.data(), src.size(), &img, err, sizeof err), 0) << err;
  std::string bytes(reinterpret_cast<char *>(img.bytes), img.size);
  catImageFree(&img);
  return bytes;
}

std::string compileError(const std::string &src) {
  CatImage img;
  char err[256] = {};
  EXPECT_EQ(catCompile(src.data(), src.size(), &img, err, sizeof err), -1) << src;
  EXPECT_EQ(img.bytes, nullptr);
  return err;
}

std::string dumped(const std::string &bytes, int expect = 0) {
  std::string out;
  char err[256] = {};
  EXPECT_EQ(catDump(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), {toString, &out}, err,
                    sizeof err), expect) << err;
  return out;
}

std::string readAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Compiler, LaysOutHeaderRecordsAndChains) {
  const std::string t81 = patternText(81), t380 = patternText(380, 'A');
  std::string img = compiled("# comment\r\ncodepage\tIBM850\r\n\n7\t" + t81 + "\n5\tshort\n9\t" + t380 + "\n");
  ASSERT_EQ(img.size(), (9u + 1 + 1 + 4) * 81);   // highest 9, then 1 + 4 continuation records
  EXPECT_EQ(img.substr(0, 4), std::string("\0\0\0\x3E", 4));
  EXPECT_STREQ(img.c_str() + 4, "62");
  EXPECT_STREQ(img.c_str() + 9, "IBM850");
  EXPECT_STREQ(img.c_str() + 47, "9");
  EXPECT_EQ(img.substr(5 * 81, 6), std::string("short\0", 6));
  EXPECT_EQ(img[5 * 81 + 80], '\n');
  EXPECT_EQ(img.substr(7 * 81, 6), "000010");                     // 81 characters: continued into 10
  EXPECT_EQ(img.substr(7 * 81 + 6, 75), t81.substr(0, 75));
  EXPECT_EQ(img.substr(10 * 81, 7), t81.substr(75) + '\0');
  EXPECT_EQ(img.substr(9 * 81, 6), "000011");
  EXPECT_EQ(img.substr(14 * 81, 80), t380.substr(300));            // the fifth record, full
  EXPECT_EQ(img[6 * 81 + 80], '\0');                               // a gap
}

TEST(Compiler, RefusesBadSourceWithItsLine) {
  struct Case { std::string src, error; } cases[] = {
      {"5\ta\n# x\n5\tb\n", "line 3: message 5 is already defined on line 1"},
      {"abc\tfoo\n", "line 1: bad message number"},
      {"0\tfoo\n", "line 1: bad message number"},
      {"32768\tfoo\n", "line 1: bad message number"},
      {"1234567\tfoo\n", "line 1: bad message number"},
      {"-5\tfoo\n", "line 1: bad message number"},
      {"\n5 foo\n", "line 2: a tab must follow the message number 5"},
      {"5\t" + std::string(381, 'x') + "\n", "line 1: message 5 has 381 characters; at most 380 fit"},
      {"codepage\tA\ncodepage\tB\n", "line 2: a second codepage line"},
      {"codepage\t" + std::string(21, 'C') + "\n", "line 1: a code page name has 1 to 20 characters"},
      {"32767\t" + std::string(81, 'x') + "\n", "continuation records past number 32767"},
      {"5:\tfoo\n", "line 1: the name after 5: is a C identifier"},
      {"5:9lives\tfoo\n", "line 1: the name after 5: is a C identifier"},
      {"5:Bad-Name\tfoo\n", "line 1: the name after 5: is a C identifier"},
      {"5:" + std::string(64, 'n') + "\tfoo\n", "line 1: the name after 5: is a C identifier of 1 to 63"},
      // A note meant as an argument's name must be a field name, and one per argument.
      {"1\tok\n2\t%s<_job>\n", "line 2: message 2: the note <_job> is no field name"},
      {"3\t%s<" + std::string(61, 'n') + ">\n", "is no field name"},
      {"4\t%s<job> and %i<job>\n", "line 1: message 4 names two arguments job"},
      {"4\t%1$s<job> and %2$s<job>\n", "line 1: message 4 names two arguments job"},
  };
  for (const Case &c : cases) {
    std::string err = compileError(c.src);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  EXPECT_EQ(compiled("5\t" + std::string(380, 'x') + "\n").size(), (5u + 1 + 4) * 81);
  // Comments and a position read twice under its name compile.
  for (const char *fine : {"6\t%s<map file> %s<DLL-Pfad> %i<62> %s<\"KVXMSGS\">\n", "6\t%1$s<job> %1$s<job>\n",
                           "6\t%s<job> %i<Job>\n", "6\t%L<job>\n"})
    EXPECT_FALSE(compiled(fine).empty()) << fine;
}

// printf's spellings print as they stand, so a text holding one is refused
// with its line and what to write; the directives and "%%" pass.
TEST(Compiler, RefusesPrintfSpellingsWithTheAdvice) {
  struct Case { const char *text, *shown, *advice; } cases[] = {
      {"count %5d here", "%5d", "write %i alone (%d is 16-bit)"},
      {"%-10s|", "%-10s", "write %s alone"},
      {"ratio %.2f", "%.2f", "no directive takes a floating-point value"},
      {"ratio %f", "%f", "no directive takes a floating-point value"},
      {"size %lu", "%lu", "here %l is a 32-bit number"},
      {"size %zu", "%zu", "printf's length letters"},
      {"n %u", "%u", "%u is printf's"},
      {"%08x", "%08x", "write %x alone"},
  };
  for (const Case &c : cases) {
    std::string err = compileError(std::string("20001\tfine %s\n20002\t") + c.text + "\n");
    EXPECT_NE(err.find(std::string("line 2: message 20002: ") + c.shown + " prints as it stands"), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.advice), std::string::npos) << err;
    EXPECT_NE(err.find("%% for a percent sign"), std::string::npos) << err;
  }
  compiled("20001\t100%% done, %%5d, %l<>u, %s<5d>\n20002\t%2$s %1$i\n");
}

// NUMBER:NAME names a message for the generated headers and the events; the
// texts' records are those without the names, which follow them in records
// of their own that the header locates, and a name belongs to one message.
TEST(Compiler, NamedLinesCompileAsTheirNumbersAndListTheirNames) {
  std::string named = compiled("8:Later\tx\n7:Backup_Done2\t%BDone %s\n9\tplain\n");
  std::string plain = compiled("8\tx\n7\t%BDone %s\n9\tplain\n");
  ASSERT_EQ(named.size(), plain.size() + 2 * 81);
  EXPECT_EQ(named.substr(29, 18), std::string("10,2") + std::string(14, '\0'));  // records 10 and 11
  EXPECT_EQ(named.substr(0, 29) + named.substr(47, plain.size() - 47), plain.substr(0, 29) + plain.substr(47));
  EXPECT_EQ(named.substr(10 * 81, 81), "7:Backup_Done2" + std::string(67, '\0'));
  EXPECT_EQ(named.substr(11 * 81, 81), "8:Later" + std::string(74, '\0'));
  EXPECT_EQ(dumped(named), "7:Backup_Done2\t%BDone %s\n8:Later\tx\n9\tplain\n");  // and back with its names
  std::string src = "9\tplain\n7:BackupDone\t%BDone %s\n";
  std::string listed;
  char err[256] = {};
  auto add = [](void *ctx, const CatMessage &m) {
    *static_cast<std::string *>(ctx) += std::to_string(m.number) + "=" +
                                        (m.name ? std::string(m.name, m.nameLength) : "-") + ":" +
                                        std::string(m.text, m.length) + ";";
  };
  ASSERT_EQ(catListMessages(src.data(), src.size(), add, &listed, err, sizeof err), 0) << err;
  EXPECT_EQ(listed, "7=BackupDone:%BDone %s;9=-:plain;");
  std::string twice = "7:Same\ta\n8:Same\tb\n";
  EXPECT_EQ(catListMessages(twice.data(), twice.size(), add, &listed, err, sizeof err), -1);
  EXPECT_STREQ(err, "line 2: the name Same is already message 7's (line 1)");
}

TEST(Compiler, DumpGivesTheSourceBack) {
  const std::string src = "codepage\tISO8859-1\n3\t\n5\t%BHello %s<name>\n8\t" + patternText(300) + "\n";
  EXPECT_EQ(dumped(compiled("# unordered\n8\t" + patternText(300) + "\n5\t%BHello %s<name>\ncodepage\tISO8859-1\n"
                            "3\t\n")),
            src);
  EXPECT_EQ(dumped(compiled(src)), src);

  // A catalog from elsewhere: no bound, continuation records among the
  // messages, one broken chain, which is told and skipped.
  CatalogWriter w;
  w.continuedRecord(2, 4, patternText(75)).finalRecord(4, "tail").finalRecord(3, "three", '\0');
  w.continuedRecord(6, "000000", patternText(75));
  EXPECT_EQ(dumped(w.bytes(), -1),
            "2\t" + patternText(75) + "tail\n3\tthree\n# message 6 cannot be read: continuation number 0 (corrupt)\n");
  EXPECT_EQ(dumped(CatalogWriter().versionText("61").bytes(), -1), "");
  EXPECT_EQ(dumped(std::string(20, '\0'), -1), "");
}

TEST(Compiler, McFileShowsTheEventTextForEveryIdentifier) {
  std::string src = "codepage\tISO8859-1\n24\t%BCannot read %s<file> (%i%%)%W9.\n5\t.\n";
  std::string out;
  char err[256] = {};
  ASSERT_EQ(catToMc(src.data(), src.size(), {toString, &out}, err, sizeof err), 0) << err;
  EXPECT_NE(out.find("LanguageNames=(English=0x409:MSG00409)\n"), std::string::npos);
  // Every identifier from 0 (literal messages) to the highest catalog number, in order.
  size_t at = 0;
  for (int id : {0, 1, 5, 24, 25, 32767}) {
    size_t found = out.find("MessageId=" + std::to_string(id) + "\nLanguage=English\n%1%0\n.\n", at);
    ASSERT_NE(found, std::string::npos) << id;
    at = found;
  }
  EXPECT_EQ(out.find("MessageId=32768"), std::string::npos);
  // The catalog's templates stay as comments, right before their entries.
  EXPECT_NE(out.find("; .\nMessageId=5\n"), std::string::npos);
  EXPECT_NE(out.find("; %BCannot read %s<file> (%i%%)%W9.\nMessageId=24\n"), std::string::npos);
  EXPECT_EQ(catToMc("5\tx\n5\ty\n", 8, {toString, &out}, err, sizeof err), -1);
}

// The library's own catalog: every number it outputs has a text in the
// source, and the compiled catalog gives that text back.
class LibraryCatalog : public CatalogTest {};

TEST_F(LibraryCatalog, EveryNumberOfTheLibraryHasItsText) {
  std::string src = readAll(std::string(KVX_SOURCE_DIR) + "/messages/kvxmsgs.txt");
  ASSERT_FALSE(src.empty());
  CatImage img;
  char err[256] = {};
  ASSERT_EQ(catCompile(src.data(), src.size(), &img, err, sizeof err), 0) << err;
  std::string path = tempDir() + "/kvxmsgs";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(img.bytes), static_cast<std::streamsize>(img.size));
  catImageFree(&img);
  use(path);
  const int numbers[] = {
#define KVX_MSG_NUMBER(n, name, args) n,
      KVX_MESSAGES(KVX_MSG_NUMBER)
#undef KVX_MSG_NUMBER
  };
  for (int n : numbers) {
    std::string line = "\n";
    line += std::to_string(n);
    line += '\t';
    size_t at = src.find(line);
    ASSERT_NE(at, std::string::npos) << "message " << n << " has no text in kvxmsgs.txt";
    std::string text = src.substr(at + line.size(), src.find('\n', at + 1) - at - line.size());
    char raw[512];
    EXPECT_EQ(catRawText(n, raw, sizeof raw), 0) << n;
    EXPECT_EQ(std::string(raw), text) << n;
  }
  EXPECT_EQ(out(), "");
}

TEST_F(LibraryCatalog, TheBuiltCatalogPrintsItsTexts) {
  use(std::string(KVX_BINARY_DIR) + "/messages/kvxmsgs");
  msgn(kMsgEvtDllMissing, "CATEGORY.DLL");
  EXPECT_EQ(out(), "Unable to find CATEGORY.DLL in the current directory, the program's directory, the system "
                   "directory or along PATH. (5194)\n");
  EXPECT_EQ(g_catalog.version, 62);
}

// Line ends: LF, CRLF and a lone CR each end a line; nothing is folded into
// the message before it.
TEST(Compiler, EveryLineEndEndsALine) {
  struct Case { const char *what; std::string src; } cases[] = {
      {"LF", "1\ta\n2\tb\n"}, {"CRLF", "1\ta\r\n2\tb\r\n"}, {"CR only", "1\ta\r2\tb\r"},
      {"mixed, no final end", "1\ta\r\r\n2\tb"},
  };
  for (const Case &c : cases) EXPECT_EQ(dumped(compiled(c.src)), "1\ta\n2\tb\n") << c.what;
  EXPECT_EQ(compileError("1\ta\r2\tb\r1\tc\r"), "line 3: message 1 is already defined on line 1");
}

// A translation takes the arguments of its base, in order; notes, flags and
// "%%" do not count. Each mismatch names its number and both texts.
TEST(Compiler, TranslationCheckComparesArgumentDirectivesInOrder) {
  const std::string base = "5\t%s<disk> is %i%% full\n6\t%J bytes\n7\tplain\n";
  struct Case { const char *what; std::string translation; std::string error; } cases[] = {
      {"same arguments, other words", "5\t%W%s<Platte> ist zu %i%% voll\n6\t%j Bytes%B\n9\tnot in the base\n", ""},
      {"swapped", "5\tzu %i%% voll: %s\n", "line 1: message 5 takes the arguments \"is\" where the base text (line 1) "
                                              "takes \"si\"\n  base:        %s<disk> is %i%% full\n"
                                              "  translation: zu %i%% voll: %s"},
      {"retyped", "\n6\t%i Bytes\n", "line 2: message 6 takes the arguments \"i\" where the base text (line 2) takes \"J\""},
      {"one missing", "5\t%s voll\n", "line 1: message 5 takes the arguments \"s\""},
      {"one more", "7\tschlicht %s\n", "line 1: message 7 takes the arguments \"s\" where the base text (line 3) takes \"\""},
      {"reordered by position", "5\tzu %2$i%% voll: %1$s<Platte>, %1$s\n", ""},
      {"a kind changed by position", "5\t%2$s: %1$s\n",
       "line 1: message 5 takes the arguments \"ss\" where the base text (line 1) takes \"si\""},
      {"a position inside a note", "5\tDatei %1$s<Name%2$i\n",
       "line 1: message 5 takes the arguments \"s\" where the base text (line 1) takes \"si\": a note <...> holds"},
      {"a position left out", "5\t%2$i%%\n",
       "line 1: message 5 takes the arguments \"?i\" where the base text (line 1) takes \"si\": a position below"},
  };
  for (const Case &c : cases) {
    char err[2048] = {};
    int r = catCheckTranslation(base.data(), base.size(), c.translation.data(), c.translation.size(), err, sizeof err);
    EXPECT_EQ(r, c.error.empty() ? 0 : -1) << c.what;
    EXPECT_EQ(std::string(err).substr(0, c.error.size()), c.error) << c.what;
  }
}

// Continuation records of a catalog below the applications' numbers never
// land among them; an application's catalog chains from its highest number.
TEST(Compiler, ContinuationsStayOutOfTheApplicationsRange) {
  std::string longText(200, 'x');   // two continued records and a final one
  EXPECT_EQ(compiled("19998\t" + longText + "\n").size(), (30000u + 2) * 81);
  EXPECT_EQ(compiled("100\t" + longText + "\n").size(), (100u + 1 + 2) * 81);
  EXPECT_EQ(compiled("20001\t" + longText + "\n").size(), (20001u + 1 + 2) * 81);
  EXPECT_EQ(dumped(compiled("19998\t" + longText + "\n")), "19998\t" + longText + "\n");
}

// The letters by position, and the texts no formatter can feed by position.
TEST(Compiler, SignaturesByPosition) {
  struct Case { const char *text; int result; const char *letters; } cases[] = {
      {"%s %i %J %p %k", 5, "siJpk"},       {"%2$s %1$i", 2, "is"},        {"%1$s%1$s", 1, "s"},
      {"%10$i", kSigGap, "?????????i"},    {"%1$s %i", kSigMixed, "s"},  {"%1$s %1$i", kSigConflict, "s"},
      {"%1$s %K", kSigExpander, "s"},      {"%1$B%1x%0$s%%1$s", 0, ""},  {"%2$s<n>%1$J<m>", 2, "Js"},
      {"%1$", 0, ""},                      {"%1", 0, ""},
      {"%1$s<Name%2$s%3$s", kSigInNote, "s"}, {"%s<siehe %i> %s", kSigInNote, "ss"}, {"%s<50%%, %q>", 1, "s"},
  };
  for (const Case &c : cases) {
    char out[kCatSignatureMax];
    EXPECT_EQ(catArgSignature(c.text, std::strlen(c.text), out), c.result) << c.text;
    EXPECT_STREQ(out, c.letters) << c.text;
  }
}

// The library's own numbers are held to what the library passes, in any
// catalog the compiler builds: the text 5179 "%s%s%s" would read an error
// number as a text.
TEST(Compiler, LibraryNumbersMustTakeTheLibrarysArguments) {
  EXPECT_EQ(compileError("5179\t%BOpen %s%s%s\n")
                .rfind("line 1: message 5179 is one of the library's; it takes the arguments \"sss\" but the library "
                       "passes \"is\"", 0),
            0u);
  EXPECT_NE(compileError("1\tok\n290\t%J\n").find("line 2: message 290"), std::string::npos);
  compiled("5179\t%BOpen failed (%i)\n24\tno arguments at all\n");   // fewer are fine
}

}  // namespace
}  // namespace kvx::test
