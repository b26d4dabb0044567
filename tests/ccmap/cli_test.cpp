// The kvxlog CLI's map and convert commands, run as a subprocess: what they
// write and the exit statuses a caller relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ccmap_support.h"
#include "support/fake_sys.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace kvx::test {
namespace {

// Each test builds a command line, lets cli() run the real program through the shell, and compares
// the exit status, the exact bytes on standard output and a fragment of the message on standard
// error. Standard input, output and error go through files in a temporary directory, so arbitrary
// bytes survive the trip. The convert tests and the dump of the built map need that map and skip
// without it; the map build tests write their own. For convert, status 0 is a clean run, 1 a stop
// at bad input, 2 a finished run with replacements, and 3 a conversion that could not be started.
struct CliRun {
  int status = -1;
  Bytes out, err;
};

// Binary mode keeps line ends and control bytes as the program wrote them. A file that cannot be
// opened comes back as an empty string, not as an error.
Bytes slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the CLI with args, input on standard input.
CliRun cli(const std::string &args, const Bytes &input = "") {
  std::string dir = tempDir();
  std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command below reads the file.
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = "\"";
  // Paths are quoted here, but args goes in as it is, so a caller must quote any path in it that
  // may hold spaces. Separate files for output and errors keep message text out of the bytes that
  // are compared.
  cmd += nativePath(KVX_CLI_PATH) + "\" " + args + " <\"" + nativePath(in) + "\" >\"" + nativePath(out) + "\" 2>\"" +
         nativePath(err) + "\"";
#ifdef _WIN32
  cmd = "\"" + cmd + "\"";   // cmd /c takes the outer quotes off
#endif
  CliRun r;
  int s = std::system(cmd.c_str());
#ifdef _WIN32
  r.status = s;
#else
  // A shell that did not exit normally gives -1, which matches no status a test expects.
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
#endif
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// The option goes after the caller's arguments, so it also follows a command line that is
// incomplete on purpose, such as the one without --to.
std::string withMap(const std::string &args) { return args + " --map \"" + nativePath(mapPath()) + "\""; }

// Input and output are Bytes and not C strings because UTF-16 text holds zero bytes; such rows
// pass an explicit length, as a plain literal would end at the first zero.
struct ConvertCase {
  const char *args;
  Bytes in, out;
  int status;
  const char *errHas;   // text the message must hold
};

TEST(Cli, ConvertWritesTheTextAndTellsWhatWentWrong) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  // A row with status 1 still expects the text before the bad spot: in "ab\xC3(z" the C3 wants a
  // trailing byte and "(" is none, so "ab" is written and offset 2 reported. Offsets count input
  // bytes, not characters: in the UTF-16LE row the unpaired surrogate D800 is the second unit,
  // hence also offset 2.
  const ConvertCase cases[] = {
      {"convert --from iso8859-1 --to UTF-8", "h\xE9", "h\xC3\xA9", 0, ""},
      {"convert --from SHIFT-JIS --to UTF-16LE", "\x88\x9F", "\x9C\x4E", 0, ""},
      {"convert --from ISO8859-15 --to CP1252", "\xA4", "\x80", 0, ""},   // through UTF-8
      {"convert --from UTF-8 --to ISO8859-1", "ab\xC3(z", "ab", 1, "byte offset 2"},
      {"convert --from UTF-8 --to ISO8859-1", "ab\xE2\x82", "ab", 1, "byte offset 2"},
      {"convert --from UTF-16LE --to UTF-8", Bytes("A\0\x00\xD8" "B\0", 6), "A", 1, "byte offset 2"},
      {"convert --from SHIFT-JIS --to EUCJIS", "ab\x88", "ab", 1, "byte offset 2"},
      // The Japanese pair passes bytes no character starts with through: the input is checked first.
      {"convert --from SHIFT-JIS --to EUCJIS", "a\xA0", "a", 1, "byte offset 1"},
      {"convert --from EUCJIS --to SHIFT-JIS", "a\x8F\xB0\xA1", "a", 1, "byte offset 1"},
      {"convert --from EUCJIS --to UTF-8", "a\xFF", "a", 1, "byte offset 1"},
      // A lead before a byte that trails nothing: the lead alone is replaced, the byte read afresh.
      {"convert --from SHIFT-JIS --to EUCJIS", "\x81\x20", "? ", 2, "no mapping"},
      {"convert --from EUCJIS --to SHIFT-JIS", "\xB0\xA1" "a\xA1\x20", "\x88\x9F" "a\xA0 ", 2, "no mapping"},
      {"convert --from GB2312 --to UTF-8", "\xB0\xA1\xB0\x20", "\xE5\x95\x8A\xEF\xBF\xBD ", 2, "no mapping"},
      {"convert --from SHIFT-JIS --to UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", 2, "no mapping"},
      {"convert --from BIG-5 --to UTF-8", "\xA4\nX", "\xEF\xBF\xBD\nX", 2, "no mapping"},
      {"convert --from CP949 --to UTF-8", "\x81\nX", "\xEF\xBF\xBD\nX", 2, "no mapping"},
      {"convert --from EUCJIS --to UTF-8", "\xA1\nX\x8E\n", "\xEF\xBF\xBD\nX\xEF\xBF\xBD\n", 2, "no mapping"},
      // EUC-JP's C1 controls both ways; the full-width cent, pound and not have no EUC-JP code.
      {"convert --from EUCJIS --to UTF-8", "\x80\x85\x8D\x90\x9F", "\xC2\x80\xC2\x85\xC2\x8D\xC2\x90\xC2\x9F", 0, ""},
      {"convert --from UTF-8 --to EUCJIS", "\xC2\x85", "\x85", 0, ""},
      {"convert --from UTF-8 --to EUCJIS", "\xEF\xBF\xA0\xEF\xBF\xA1\xEF\xBF\xA2\xC2\xA2", "???\xA1\xF1", 2,
       "no mapping"},
      {"convert --from UTF-8 --to ISO8859-1", "a\xE2\x82\xAC", "a?", 2, "no mapping"},
      {"convert --from UTF-8 --to EUCJIS", "\xC3\xA9", "?", 2, "no mapping"},   // lost in a first step otherwise
      {"convert --from NO-SUCH-PAGE --to UTF-8", "a", "", 3, "no conversion from NO-SUCH-PAGE to UTF-8"},
      {"convert --from UTF-8", "a", "", 3, "--to"},
  };
  for (const ConvertCase &c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = cli(withMap(c.args), c.in);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
}

// Input far longer than one chunk: a character cut by a chunk's end is carried
// into the next, and an invalid byte is reported at its offset in the whole input.
TEST(Cli, ConvertStreamsLongInput) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  // 262144 bytes. It leaves remainder 1 on division by 3, and twice it leaves 2, so with
  // three-byte units a split at the first multiple parts 88 from 9F, and one at the second parts
  // C3 from A9.
  const size_t chunk = size_t{256} << 10;
  struct Case {
    const char *args;
    Bytes unit, unitOut;   // repeated to fill the input, so every chunk end cuts somewhere else
    Bytes tail;            // after the repeats
    int status;
    const char *errHas;
  } cases[] = {
      {"convert --from UTF-8 --to ISO8859-1", "a\xC3\xA9", "a\xE9", "", 0, ""},
      {"convert --from UTF-8 --to UTF-16LE", "\xF0\x9F\x98\x80", Bytes("\x3D\xD8\x00\xDE", 4), "", 0, ""},
      {"convert --from UTF-16LE --to UTF-8", Bytes("\x3D\xD8\x00\xDE" "a\0", 6), "\xF0\x9F\x98\x80" "a", "", 0, ""},
      {"convert --from SHIFT-JIS --to EUCJIS", "\x88\x9F" "a", "\xB0\xA1" "a", "", 0, ""},
      {"convert --from SHIFT-JIS --to UTF-8", "\x88\x9F" "a", "\xE4\xBA\x9C" "a", "", 0, ""},
      {"convert --from GB2312 --to UTF-8", "\xB0\xA1" "a", "\xE5\x95\x8A" "a", "\xB0", 1, "incomplete character"},
      {"convert --from EUCJIS --to UTF-8", "\xB0\xA1" "a", "\xE4\xBA\x9C" "a", "\xFF", 1, "invalid"},
      {"convert --from UTF-8 --to ISO8859-1", "a\xC3\xA9", "a\xE9", "\xC3", 1, "incomplete character"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Bytes in, expect;
    // Rounds down to whole units: (524288 + 1000) / 3 gives 175096 repeats, an input that runs
    // 1000 bytes past the second chunk.
    size_t repeats = (2 * chunk + 1000) / c.unit.size();
    for (size_t k = 0; k < repeats; ++k) {
      in += c.unit;
      expect += c.unitOut;
    }
    // Taken before the tail is added, so it is the offset of the tail's first byte, the one the
    // message must name. The expected output gets nothing for the tail, since conversion stops
    // there.
    size_t tailAt = in.size();
    in += c.tail;
    CliRun r = cli(withMap(c.args), in);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not half a megabyte of
    // text.
    EXPECT_TRUE(r.out == expect) << "output of " << r.out.size() << " bytes, " << expect.size() << " expected";
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find("byte offset " + std::to_string(tailAt)), std::string::npos) << r.err;
    }
  }
}

TEST(Cli, ConvertFindsTheMapThroughKvxconvAndReportsAMissingOne) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  CliRun bad = cli("convert --from UTF-8 --to ISO8859-1 --map \"" + nativePath(tempDir() + "/none.cp") + "\"", "a");
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.err.find("cannot read the conversion map"), std::string::npos) << bad.err;
#ifdef _WIN32
  _putenv_s("KVXCONV", nativePath(mapPath()).c_str());
#else
  // The child process inherits this variable. It stays set for later tests in the same process, so
  // one that needs it absent must clear it.
  setenv("KVXCONV", mapPath().c_str(), 1);
#endif
  // No --map here, so the map can only be found through the variable. Byte 80 in CP936 is the euro
  // sign, E2 82 AC in UTF-8.
  CliRun r = cli("convert --from CP936 --to UTF-8", "\x80");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xE2\x82\xAC");
  EXPECT_EQ(cli("convert --help").status, 0);
}

TEST(Cli, MapDumpListsEntriesAndRefusesOtherFiles) {
  if (!mapPresent()) GTEST_SKIP() << "no conversion map at " << mapPath();
  CliRun r = cli("map dump \"" + nativePath(mapPath()) + "\"");
  EXPECT_EQ(r.status, 0) << r.err;
  // The blanks are part of the match, so a change of column widths in the dump breaks this test.
  EXPECT_NE(r.out.find("SHIFT-JIS            UTF-8                pair  17 dbcs>utf8"), std::string::npos);
  EXPECT_NE(r.out.find("CP936                                     attr  flags 0x0002"), std::string::npos);
  std::string junk = tempDir() + "/junk.cp";
  // The file starts with the accepted "4242", so the refusal has to come from the sizes in the
  // header: nothing follows these 16 bytes.
  std::ofstream(junk, std::ios::binary) << "4242" << "99" << "05" << "999" << "     ";   // index past the end
  CliRun j = cli("map dump \"" + nativePath(junk) + "\"");
  EXPECT_EQ(j.status, 1);
  EXPECT_NE(j.err.find("does not fit"), std::string::npos) << j.err;
}

#ifdef _WIN32
TEST(Cli, MapBuildIsNotAvailableWithoutIconv) {
  CliRun r = cli("map build -o \"" + nativePath(tempDir() + "/x.cp") + "\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not available"), std::string::npos) << r.err;
}
#else
TEST(Cli, MapBuildWritesAMapOfTheCodePagesNamed) {
  std::string path = tempDir() + "/small.cp";
  CliRun b = cli("map build -o " + path + " shift-jis ISO8859-1 EUCJIS");
  ASSERT_EQ(b.status, 0) << b.err;
  CliRun d = cli("map dump " + path);
  // The page was named in lower case on the command line; the map lists it in upper case.
  EXPECT_NE(d.out.find("SHIFT-JIS            EUCJIS"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("GB2312"), std::string::npos);
  // The literal is split because "a" is a hex digit and would be read as part of the \xA1 escape.
  CliRun r = cli("convert --from EUCJIS --to UTF-8 --map " + path, "\xB0\xA1" "a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xE4\xBA\x9C" "a");
  // GB2312 was not named in the build, so this small map has no way to it and convert ends with 3.
  EXPECT_EQ(cli("convert --from UTF-8 --to GB2312 --map " + path, "a").status, 3);
}

TEST(Cli, MapBuildErrors) {
  // An unknown page is status 1 for map build, whereas convert answers 3 for one. The arguments
  // are std::string because the temporary directory is known only at run time.
  struct { std::string args; const char *errHas; } cases[] = {
      {"map build -o " + tempDir() + "/x.cp NO-SUCH-PAGE", "unknown code page 'NO-SUCH-PAGE'"},
      {"map build -o " + tempDir() + "/x.cp UTF-7", "UTF-7"},
      {"map build -o /nonexistent-dir/x.cp ISO8859-1", "cannot write '/nonexistent-dir/x.cp'"},
      {"map build -o " + tempDir() + "/x.cp --pair ISO8859-1,SHIFT-JIS ISO8859-1 SHIFT-JIS", "two single-byte"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = cli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
}  // namespace kvx::test
