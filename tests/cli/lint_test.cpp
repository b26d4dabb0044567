// kvxlog lint as a C caller's build runs it: literal formats and catalog
// numbers checked with the sources' real types, faults in the compilers'
// form with their lines, flags from the command line or a compilation
// database; and, in a build without libclang, a tool that says it has none.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"

namespace kvx::test {
namespace {

const std::string kInclude = std::string("-I") + KVX_SOURCE_DIR + "/include";

#if KVX_LINT

class Lint : public ::testing::Test {
 protected:
  std::string dir_ = tempDir();
  std::string catalog_ = writeSource(dir_, "app.txt", "20001\tJob %s<job> done\n20002\t%i files in %s\n");
};

TEST_F(Lint, TellsEachFaultWithItsLineAndFails) {
  std::string bad = writeSource(dir_, "bad.c",
                                "#include <kvxlog.h>\n"
                                "void f(unsigned long x, long long big) {\n"
                                "  msgd(\"%s\", 42);\n"
                                "  msgd(\"%lu\", x);\n"
                                "  msgn(20001, 42);\n"
                                "  msgd(\"%d of %i\", 70000, big);\n"
                                "  msgd(\"%i\");\n"
                                "  msgn(20009);\n"
                                "}\n");
  CliResult r = runCli({"lint", "--catalog", catalog_, bad, "--", kInclude});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string expected[] = {
      bad + ":3:14: error: msgd: argument 1, \"%s\": a text directive takes",
      bad + ":4:15: error: msgd: argument 1, \"%l\": printf's %ld and %lu",
      bad + ":5:15: error: msgn: message 20001 \"Job %s<job> done\": argument 1, \"%s\": a text directive takes",
      bad + ":6:20: error: msgd: argument 1, \"%d\": %d, %b and %t print only the low 16 bits",
      bad + ":7:8: error: msgd: argument 1, \"%i\": this directive has no argument",
      bad + ":8:8: error: msgn: message 20009 is in none of the catalogs given",
  };
  size_t at = 0;
  for (const std::string &e : expected) {
    size_t found = r.err.find(e, at);
    EXPECT_NE(found, std::string::npos) << e << "\n" << r.err;
    if (found != std::string::npos) at = found;
  }
}

// What is right passes: every kind, a runtime format, a typed header's
// kvx:: call left to the compiler, an enumeration, a character constant.
TEST_F(Lint, PassesRightCalls) {
  std::string good = writeSource(dir_, "good.c",
                                 "#include <kvxlog.h>\n"
                                 "enum mode { on, off };\n"
                                 "void f(int n, const char *who, short s, enum mode m, char c) {\n"
                                 "  char out[512];\n"
                                 "  msgd(\"%s has %i\\t100%%\", who, n);\n"
                                 "  msgt(\"%d %c %c %i %x\", s, c, 'x', m, 5u);\n"
                                 "  msgb(out, \"%J %p %2$s\" + 0, (unsigned long long)1, (void *)out);\n"
                                 "  msgb(out, \"%J \" \"%p\", (unsigned long long)1, (void *)out);\n"
                                 "  msgn(20001, who);\n"
                                 "  msgp(0, 20002, out, n, who);\n"
                                 "  msgd(who, n);\n"
                                 "}\n");
  CliResult r = runCli({"lint", "--catalog", catalog_, good, "--", kInclude});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The flags of a compilation database, its relative include folder read from
// its own folder; a C++ caller's ::msgd is checked as a C one's.
TEST_F(Lint, ReadsFlagsFromACompilationDatabase) {
  std::string src = writeSource(dir_, "use.cpp", "#include <kvxlog.h>\nvoid f() { ::msgd(\"%5d\", 1); }\n");
  std::string db = std::string("[{\"directory\": \"") + dir_ + "\", \"file\": \"" + src +
                   "\", \"command\": \"c++ -std=c++20 " + kInclude + " -c use.cpp -o use.o\"}]\n";
  writeSource(dir_, "compile_commands.json", db.c_str());
  CliResult r = runCli({"lint", "-p", dir_, src});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(src + ":2:26: error: msgd: argument 1, \"%5\": printf's flags, width and precision print "
                             "literally here: write %i alone"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(runCli({"lint", "-p", dir_ + "/none", src}).status, 2);
  EXPECT_EQ(runCli({"lint", "--catalog", dir_ + "/missing.txt", src}).status, 1);
}

#else

TEST(Lint, SaysTheBuildHasNone) {
  CliResult r = runCli({"lint", "x.c"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("built without libclang"), std::string::npos) << r.err;
}

#endif

}  // namespace
}  // namespace kvx::test
