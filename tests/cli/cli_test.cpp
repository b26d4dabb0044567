// The kvxlog CLI run as a subprocess: arguments typed by the directives they
// fill (64-bit values, signed values, more words than a slot holds), catalog
// messages through msg and print, the global options and their effect on the
// event log, exit statuses and every command's --help, output that is lost,
// numbers without a message, escaped events and files that replace links.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli_run.h"
#include "support/catalog_writer.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

using Args = std::vector<std::string>;

// Every run sees only the catalog and event destinations a test names.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int next = 60;
    catalog_ = CatalogWriter()
                   .highest(50)
                   .finalRecord(1, "%s has %i items")
                   .finalRecord(2, "%J bytes, %j delta, %i after")
                   .finalRecord(3, "%BLogged %s")
                   .finalRecord(4, "%K%i")
                   .message(5, patternText(90) + " %s<note> %x", &next)
                   .write("kvxmsgs");
  }

  std::string catalogArg() const { return "--catalog=" + nativePath(catalog_); }
  std::string events() const { return slurp(eventsPath_); }

  std::string catalog_;
  std::string eventsPath_ = tempDir() + "/events";
  ScopedEnv noCatalog_{"KVXMSGS", ""};
  ScopedEnv noDlc_{"DLC", ""};
  ScopedEnv registry_{"KVX_REGISTRY_DIR", tempDir()};
  ScopedEnv eventFile_{"KVX_EVENTLOG", "file:" + eventsPath_};
};

struct Case {
  Args args;
  int status;
  std::string out;   // standard output, exactly
  std::string err;   // text standard error must hold ("" for none at all)
};

void check(const Case &c) {
  std::string line;
  for (const auto &a : c.args) line += " [" + a + "]";
  CliResult r = runCli(c.args);
  EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
  EXPECT_EQ(r.out, c.out) << line;
  if (c.err.empty()) EXPECT_EQ(r.err, "") << line;
  else EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
}

std::string many(const char *directive, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += directive;
  return s;
}

Args withNumbers(Args a, int n) {
  for (int i = 1; i <= n; ++i) a.push_back(std::to_string(i));
  return a;
}

std::string numbers(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i);
  return s;
}

TEST_F(CliTest, SayTypesEachArgumentByItsDirective) {
  const Case cases[] = {
      {{"say", "%s=%i", "n"}, 2, "", "missing an argument for %i (argument 2)"},
      {{"say", "%s=%i", "n", "-7"}, 0, "n=-7\n", ""},
      {{"say", "%i %i", "4294967295", "-2147483648"}, 0, "-1 -2147483648\n", ""},
      // A 64-bit value takes two words on 32-bit targets: the word after it
      // must still reach the next directive.
      {{"say", "%J|%i", "5000000000", "3"}, 0, "5000000000|3\n", ""},
      {{"say", "%2$s hat %1$J, %2$s", "5000000000", "x"}, 0, "x hat 5000000000, x\n", ""},
      {{"say", "%2$s", "x"}, 2, "", "a position below the highest one is never used"},
      {{"say", "%1$s %i", "a", "1"}, 2, "", "some argument directives carry a position"},
      {{"say", "%J %J", "18446744073709551615", "0x100000000"}, 0, "18446744073709551615 4294967296\n", ""},
      {{"say", "%j|%j|%i", "-5000000000", "-1", "9"}, 0, "-5000000000|-1|9\n", ""},
      {{"say", "%j", "-9223372036854775808"}, 0, "-9223372036854775808\n", ""},
      {{"say", "%K%i", "7", "5"}, 0, "5\n", ""},   // %K consumes its word
      {{"say", "%s<a note>|%%i|%W9%i<n>", "t", "4"}, 0, "t|%i|4\n", ""},
      {{"say", "%i", "010"}, 0, "10\n", ""},
      {{"say", "--", "-%i", "1"}, 0, "-1\n", ""},
      // The words fill exactly the slots passed; one more is refused.
      {withNumbers({"say", many("%i", 32)}, 32), 0, numbers(32) + "\n", ""},
      {withNumbers({"say", many("%i", 33)}, 33), 2, "", "too many arguments"},
      {{"say", "%i", "12x"}, 2, "", "%i needs a 32-bit number, not '12x'"},
      {{"say", "%i", ""}, 2, "", "%i needs a 32-bit number"},
      {{"say", "%i", "4294967296"}, 2, "", "%i needs a 32-bit number"},
      {{"say", "%i", "-2147483649"}, 2, "", "%i needs a 32-bit number"},
      {{"say", "%J", "-1"}, 2, "", "%J needs an unsigned 64-bit number"},
      {{"say", "%J", "18446744073709551616"}, 2, "", "%J needs an unsigned 64-bit number"},
      {{"say", "%j", "9223372036854775808"}, 2, "", "%j needs a signed 64-bit number"},
      {{"say", "plain", "extra"}, 2, "", "argument 'extra' fills no directive"},
      {{"say"}, 2, "", "usage: kvxlog say"},
  };
  for (const Case &c : cases) check(c);
}

TEST_F(CliTest, MsgAndPrintTypeArgumentsByTheCatalogText) {
  std::string five = patternText(90) + " word 0xff\n";
  const Case cases[] = {
      {{catalogArg(), "msg", "1", "disk", "3"}, 0, "disk has 3 items\n", ""},
      {{catalogArg(), "print", "1", "disk", "3"}, 0, "disk has 3 items\n", ""},
      {{catalogArg(), "print", "2", "4294967296", "-5000000000", "8"}, 0,
       "4294967296 bytes, -5000000000 delta, 8 after\n", ""},
      {{catalogArg(), "msg", "2", "4294967296", "-5000000000", "8"}, 0,
       "4294967296 bytes, -5000000000 delta, 8 after\n", ""},
      {{catalogArg(), "print", "4", "1", "2"}, 0, "2\n", ""},
      {{catalogArg(), "print", "5", "word", "255"}, 0, five, ""},   // directives in a continuation
      {{catalogArg(), "msg", "1", "disk"}, 2, "", "message 1: missing an argument for %i"},
      {{catalogArg(), "msg", "1", "disk", "x"}, 2, "", "message 1: %i needs a 32-bit number, not 'x'"},
      {{catalogArg(), "print", "2", "1", "2", "3", "4"}, 2, "", "argument '4' fills no directive"},
      {{catalogArg(), "msg", "one"}, 2, "", "'one' is not a message number"},
      {{catalogArg(), "msg", "4294967296"}, 2, "", "is not a message number"},
      {{catalogArg(), "msg"}, 2, "", "usage: kvxlog msg"},
      {{catalogArg(), "print"}, 2, "", "usage: kvxlog print"},
      // Above the highest number: the library's diagnostic and replacement text, status 3.
      {{catalogArg(), "msg", "51"}, 3,
       "Message number 51 does not exist in " + nativePath(catalog_) + "\nUnable to format message number 51\n",
       "kvxlog msg: message 51 is not in the catalog\n"},
      {{catalogArg(), "msg", "32768"}, 3,
       "Message number 32768 does not exist in " + nativePath(catalog_) + "\nUnable to format message number 32768\n",
       "kvxlog msg: message 32768 is not in the catalog\n"},
      {{catalogArg(), "print", "51", "x"}, 3,
       "Message number 51 does not exist in " + nativePath(catalog_) + "\nUnable to format message number 51\n",
       "message 51 is not in the catalog"},
  };
  for (const Case &c : cases) check(c);
}

TEST_F(CliTest, GlobalOptionsSetTheLibrarysSettings) {
  const Case cases[] = {
      {{"--level", "loud", "say", "x"}, 2, "", "unknown level (none, brief, normal or full): loud"},
      {{"--level"}, 2, "", "--level needs"},
      {{"--source"}, 2, "", "--source needs a NAME"},
      {{"--source", std::string(128, 's'), "say", "x"}, 2, "", "longer than 127"},
      {{"--catalog", std::string(256, 'c'), "say", "x"}, 2, "", "longer than 255"},
      {{"--colour", "say", "x"}, 2, "", "unknown option: --colour"},
      {{"--memchk", "loud", "say", "x"}, 2, "", "--memchk takes track or guard"},
      {{"--level", "FULL", "say", "x"}, 0, "x\n", ""},
      {{"--source", "ABC"}, 2, "", "usage: kvxlog [OPTION...] COMMAND"},
      {{"shout"}, 2, "", "unknown command 'shout'"},
      {{}, 2, "", "usage: kvxlog"},
  };
  for (const Case &c : cases) check(c);

  // The install directory holds the catalog under its default name.
  std::string copy = CatalogWriter().finalRecord(1, "from the install directory").write("kvxmsgs");
  std::string dir = copy.substr(0, copy.size() - std::string("/kvxmsgs").size());
  check({{"--dlc", nativePath(dir), "print", "1"}, 0, "from the install directory\n", ""});
}

#ifndef _WIN32
// The event file shows the source and the level at work (the Windows event
// log has its own suite).
TEST_F(CliTest, SourceAndLevelReachTheEventLog) {
  check({{"--source", "ABC", catalogArg(), "msg", "3", "once"}, 0, "Logged once\n", ""});
  check({{"--source", "ABC", "--level", "none", catalogArg(), "msg", "3", "never"}, 0, "Logged never\n", ""});
  check({{"--source", "ABC", catalogArg(), "print", "3", "printed"}, 0, "Logged printed\n", ""});
  check({{"--level", "brief", "say", "%Bbrief drops this"}, 0, "brief drops this\n", ""});
  check({{"--level", "brief", "say", "%gbrief keeps this"}, 0, "brief keeps this\n", ""});
  std::string ev = events();
  EXPECT_NE(ev.find("ABC_KAVEX["), std::string::npos) << ev;
  EXPECT_NE(ev.find("event 3: Logged once"), std::string::npos) << ev;
  EXPECT_NE(ev.find("brief keeps this"), std::string::npos) << ev;
  for (const char *absent : {"never", "printed", "brief drops"}) EXPECT_EQ(ev.find(absent), std::string::npos) << ev;
}
#endif

// KVX_CONSOLE sends the lines where it says, their text unchanged; off
// writes none while the events still go out. Colour only where it is asked
// for: a file gets no escape byte unless KVX_COLOR=always.
TEST_F(CliTest, ConsoleLinesGoAndAreColouredWhereTheOperatorSays) {
  struct Case {
    const char *console, *colour;
    std::string out, err;
  };
  const std::string y = "\x1b[33m", r = "\x1b[31m", end = "\x1b[0m";
  const std::string unknown =
      "kvxlog: KVX_CONSOLE=\"nowhere\" is not a value it takes (stdout, stderr, split, off); it has its default\n";
  const Case cases[] = {
      {"", "", "plain\nwarned\nfailed\n", ""},
      {"stdout", "auto", "plain\nwarned\nfailed\n", ""},
      {"STDERR", "never", "", "plain\nwarned\nfailed\n"},
      {"split", "", "plain\n", "warned\nfailed\n"},
      {"off", "always", "", ""},
      {"nowhere", "", "plain\nwarned\nfailed\n", unknown + unknown + unknown},  // the standard place, each run told
      {"", "always", "plain\n" + y + "warned" + end + "\n" + r + "failed" + end + "\n", ""},
      {"split", "always", "plain\n", y + "warned" + end + "\n" + r + "failed" + end + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.console) + "/" + c.colour);
    ScopedEnv console("KVX_CONSOLE", c.console), colour("KVX_COLOR", c.colour);
    std::string out, err;
    for (const char *text : {"plain", "%Wwarned", "%gfailed"}) {
      CliResult res = runCli({"say", text});
      EXPECT_EQ(res.status, 0) << res.err;
      out += res.out;
      err += res.err;
    }
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
#ifndef _WIN32
  std::string ev = events();
  EXPECT_EQ(ev.find("plain"), std::string::npos) << ev;  // level normal: information without %L stays out
  EXPECT_NE(ev.find("]: event 0: warned\n"), std::string::npos) << ev;
  size_t count = 0;
  for (size_t at = 0; (at = ev.find("warned\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, std::size(cases)) << "one event a run, the console's setting aside";
#endif
}

#ifndef _WIN32
// On a terminal (a pseudo-terminal that script(1) opens) a warning and an
// error are coloured under auto; information never is, and NO_COLOR, a dumb
// terminal or KVX_COLOR=never keep the escapes out.
// The library's own lines (here: an event file that cannot open) stay off
// the product's standard output when the operator says so, and a catalog
// that is no catalog is told in words even though the tool reads the
// message's text before it outputs it.
TEST_F(CliTest, OwnDiagnosticsGoWhereTheOperatorSays) {
  ScopedEnv log("KVX_EVENTLOG", "file:" + tempDir() + "/missing/events");
  const struct {
    const char *diagnostics, *console;
    bool onStdout, onStderr;
  } cases[] = {
      {"", "", true, false},       {"", "split", false, true}, {"", "stderr", false, true},
      {"stderr", "", false, true}, {"off", "", false, false},  {"stderr", "off", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.diagnostics) + "/" + c.console);
    ScopedEnv diagnostics("KVX_DIAGNOSTICS", c.diagnostics), console("KVX_CONSOLE", c.console);
    CliResult r = runCli({catalogArg(), "say", "%Lhello"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("5179") != std::string::npos, c.onStdout) << r.out;
    EXPECT_EQ(r.err.find("5179") != std::string::npos, c.onStderr) << r.err;
    if (!c.onStdout) {
      bool productOut = !*c.console || std::string(c.console) == "split";
      EXPECT_EQ(r.out, productOut ? "hello\n" : "");
    }
  }

  std::string notCatalog = tempDir() + "/not-a-catalog";
  {
    std::FILE *f = std::fopen(notCatalog.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100; ++i) std::fputs("root:x:0:0::/root:/bin/sh\n", f);  // long enough to be read
    std::fclose(f);
  }
  ScopedEnv msgs("KVXMSGS", nativePath(notCatalog));
  CliResult r = runCli({"msg", "5194", "X"});
  EXPECT_NE(r.err.find("is not a message catalog"), std::string::npos) << r.err;
  std::remove(notCatalog.c_str());
}

TEST_F(CliTest, ColourOnAPseudoTerminalUnderAuto) {
  if (std::system("script -qec true /dev/null >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) cannot open a pty";
  auto onTerminal = [](const std::string &env) {
    std::string cmd = "env " + env + " script -qec \"'" + std::string(KVX_CLI_PATH) + "' say plain; '" +
                      std::string(KVX_CLI_PATH) + "' say %Wwarned\" /dev/null";
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) ::pclose(p);
    return out;
  };
  const std::string coloured = "plain\r\n\x1b[33mwarned\x1b[0m\r\n";
  EXPECT_EQ(onTerminal("-u NO_COLOR -u KVX_COLOR TERM=xterm"), coloured);
  EXPECT_EQ(onTerminal("-u KVX_COLOR NO_COLOR= TERM=xterm"), coloured);  // empty counts as unset
  EXPECT_EQ(onTerminal("-u KVX_COLOR KVX_CONSOLE=split TERM=xterm"), coloured);
  for (const char *plain : {"NO_COLOR=1 TERM=xterm", "-u NO_COLOR TERM=dumb", "KVX_COLOR=never TERM=xterm"})
    EXPECT_EQ(onTerminal(plain), "plain\r\nwarned\r\n") << plain;
}

// KVX_LEVEL sets the level of a program that never calls evtlevel; the
// tool's --level wins over it.
TEST_F(CliTest, LevelFromTheEnvironmentAndTheOptionOverIt) {
  {
    ScopedEnv none("KVX_LEVEL", "none");
    check({{"say", "%gnone keeps out"}, 0, "none keeps out\n", ""});
    check({{"--level", "full", "say", "the option wins"}, 0, "the option wins\n", ""});
  }
  {
    ScopedEnv full("KVX_LEVEL", "full");
    check({{"say", "full lets in"}, 0, "full lets in\n", ""});
  }
  std::string ev = events();
  EXPECT_EQ(ev.find("none keeps out"), std::string::npos) << ev;
  EXPECT_NE(ev.find("event 0: the option wins"), std::string::npos) << ev;
  EXPECT_NE(ev.find("event 0: full lets in"), std::string::npos) << ev;
}
#endif

TEST_F(CliTest, CompiledCatalogServesMsgAndDumpsBack) {
  std::string src = tempDir() + "/src.txt";
  {
    std::FILE *f = std::fopen(src.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("# test catalog\n7\t%s is %J bytes\n", f);
    std::fclose(f);
  }
  std::string cat = tempDir() + "/kvxmsgs";
  check({{"catalog", "compile", nativePath(src), "-o", nativePath(cat)}, 0,
         nativePath(cat) + ": 1 messages, code page none\n", ""});
  check({{"--catalog", nativePath(cat), "msg", "7", "disk", "8589934592"}, 0, "disk is 8589934592 bytes\n", ""});
  CliResult d = runCli({"catalog", "dump", nativePath(cat)});
  EXPECT_EQ(d.status, 0);
  EXPECT_NE(d.out.find("7\t%s is %J bytes\n"), std::string::npos) << d.out;
  check({{"catalog", "compile", nativePath(src)}, 2, "", "usage: kvxlog catalog"});
  check({{"catalog", "dump", nativePath(cat + ".none")}, 1, "", "kvxlog catalog dump"});
}

TEST_F(CliTest, MemoryCheckerRunsAroundTheCommand) {
  check({{"--memchk", "track", "say", "%i", "5"}, 0, "5\n", "memory checker log memchk"});
}

TEST_F(CliTest, EveryCommandHasHelp) {
  const char *const commands[] = {"say", "msg", "print", "catalog", "convert", "map", "events"};
  for (const char *c : commands) {
    CliResult r = runCli({c, "--help"});
    EXPECT_EQ(r.status, 0) << c;
    EXPECT_EQ(r.out.rfind(std::string("usage: kvxlog ") + c, 0), 0u) << c << ": " << r.out;
    EXPECT_EQ(r.err, "") << c;
  }
  for (const Args &a : {Args{"--help"}, Args{"-h"}, Args{"catalog", "compile", "--help"}, Args{"msg", "-h"}}) {
    CliResult r = runCli(a);
    EXPECT_EQ(r.status, 0) << a[0];
    EXPECT_EQ(r.out.rfind("usage: kvxlog", 0), 0u) << r.out;
  }
}

// Output that cannot be written is a failure with a message, whatever the
// command: a full device, and a standard output closed before the start.
TEST_F(CliTest, LostOutputFailsEveryCommand) {
  const Args commands[] = {
      {"say", "hello"},
      {catalogArg(), "msg", "1", "disk", "3"},
      {catalogArg(), "print", "1", "disk", "3"},
      {"catalog", "dump", nativePath(catalog_)},
      {"events"},
      {"--help"},
  };
#ifdef _WIN32
  const std::string sinks[] = {kClosed};
#else
  const std::string sinks[] = {"/dev/full", kClosed};
#endif
  for (const std::string &sink : sinks) {
    for (const Args &a : commands) {
      CliResult r = runCli(a, sink);
      std::string line = sink;
      for (const auto &w : a) line += " [" + w + "]";
      EXPECT_NE(r.status, 0) << line;
      EXPECT_NE(r.err.find("kvxlog: standard output could not be written"), std::string::npos) << line << "\n" << r.err;
    }
  }
}

// A number below 1 is out of range before the catalog is asked; a record
// that holds no text is a message the catalog does not have (status 3).
TEST_F(CliTest, NumbersWithoutAMessageExitThree) {
  const Case cases[] = {
      {{catalogArg(), "msg", "25"}, 3, "\n", "message 25 has no text in the catalog"},
      {{catalogArg(), "print", "25"}, 3, "\n", "message 25 has no text in the catalog"},
      {{catalogArg(), "msg", "25", "x"}, 3, "\n", "its arguments are not used"},
      {{catalogArg(), "msg", "0"}, 3, "", "message number 0 is out of range"},
      {{catalogArg(), "print", "0"}, 3, "", "message number 0 is out of range"},
      {{catalogArg(), "msg", "-1"}, 3, "", "message number -1 is out of range"},
      {{catalogArg(), "msg", "1", "disk", "3"}, 0, "disk has 3 items\n", ""},
  };
  for (const Case &c : cases) check(c);
}

#ifndef _WIN32
// The events an argument could fill with terminal controls are shown escaped;
// --raw shows them as written.
TEST_F(CliTest, EventsShowControlBytesEscaped) {
  check({{"--level", "full", "say", "%s", "a\x1b[31mred\x7f\xc2\x9b caf\xc3\xa9\tend\xff"}, 0,
         "a\x1b[31mred\x7f\xc2\x9b caf\xc3\xa9\tend\xff\n", ""});
  CliResult shown = runCli({"events"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("event 0: a\\x1b[31mred\\x7f\\xc2\\x9b caf\xc3\xa9\tend\\xff\n"), std::string::npos)
      << shown.out;
  CliResult raw = runCli({"events", "--raw"});
  EXPECT_NE(raw.out.find("event 0: a\x1b[31mred\x7f\xc2\x9b caf\xc3\xa9\tend\xff\n"), std::string::npos) << raw.out;
}

// Every file the tool makes replaces what stood at its name: a link there is
// replaced, its target never written; a link at a name the tool might take
// for its temporary file is passed over.
TEST_F(CliTest, OutputFilesReplaceLinksNeverWriteThroughThem) {
  std::string dir = tempDir();
  std::string src = dir + "/src.txt", target = dir + "/precious";
  std::FILE *f = std::fopen(src.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("7\tseven\n", f);
  std::fclose(f);
  struct Case {
    Args args;
    std::string out;
  };
  const Case cases[] = {
      {{"catalog", "compile", src, "-o", dir + "/cat"}, dir + "/cat"},
      {{"catalog", "mc", src, "-o", dir + "/cat.mc"}, dir + "/cat.mc"},
      {{"map", "build", "-o", dir + "/map.cp", "ISO8859-1"}, dir + "/map.cp"},
  };
  for (const Case &c : cases) {
    f = std::fopen(target.c_str(), "wb");
    std::fputs("keep me", f);
    std::fclose(f);
    for (const std::string &name : {c.out, c.out + ".tmp"}) ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 0) << c.out << "\n" << r.err;
    EXPECT_EQ(slurp(target), "keep me") << c.out;
    struct stat st;
    ASSERT_EQ(::lstat(c.out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.out;
    EXPECT_GT(st.st_size, 0) << c.out;
  }
}

// A name that is there and not a regular file is written as it is, never
// replaced by one: a FIFO and a link to a device keep what they are, a full
// device fails the command, a directory is refused.
TEST_F(CliTest, OutputOverWhatIsNotAFileIsWrittenNeverReplaced) {
  std::string dir = tempDir();
  std::string src = dir + "/src.txt";
  std::FILE *f = std::fopen(src.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("7\tseven\n", f);
  std::fclose(f);
  std::string fifo = dir + "/fifo", link = dir + "/null-link", sub = dir + "/sub";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  // The FIFO's reader: what the tool writes arrives there.
  std::string fromFifo;
  std::thread reader([&] { fromFifo = slurp(fifo); });
  CliResult r = runCli({"catalog", "compile", src, "-o", fifo});
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fromFifo.size(), 81u);
  struct Case {
    Args args;
    std::string path;
    int status;
    const char *err;
  } cases[] = {
      {{"catalog", "compile", src, "-o", "/dev/null"}, "/dev/null", 0, ""},
      {{"catalog", "mc", src, "-o", link}, link, 0, ""},
      {{"map", "build", "-o", link, "ISO8859-1"}, link, 0, ""},
      {{"catalog", "compile", src, "-o", "/dev/full"}, "/dev/full", 1, "No space left on device"},
      {{"catalog", "compile", src, "-o", sub}, sub, 1, "Is a directory"},
  };
  for (const Case &c : cases) {
    CliResult rc = runCli(c.args);
    EXPECT_EQ(rc.status, c.status) << c.path << "\n" << rc.err;
    EXPECT_NE(rc.err.find(c.err), std::string::npos) << c.path << "\n" << rc.err;
  }
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}
#endif

#ifndef _WIN32
// The event file is read as a stream: an RFC 5424 line is shown as a local
// one (no byte-order mark, no structured data); a line longer than any
// event is an error, not a file read whole.
#ifndef _WIN32
// The socket events says they go to is named, and said to be missing when
// nothing is there to take them.
TEST_F(CliTest, EventsSaysWhenItsDestinationIsMissing) {
  ScopedEnv log("KVX_EVENTLOG", "syslog");
  for (bool present : {false, true}) {
    std::string dir = tempDir(), path = dir + "/log.sock";
    if (present) std::fclose(std::fopen(path.c_str(), "wb"));
    ScopedEnv socket("KVX_SYSLOG_SOCKET", path);
    CliResult r = runCli({"events"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("through " + path), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(path + " does not exist here") != std::string::npos, !present) << r.out;
  }
}
#endif

TEST_F(CliTest, EventsReadsTheFileAsAStream) {
  std::FILE *f = std::fopen(eventsPath_.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("<11>1 2026-01-01T00:00:00.000001Z host APP_KAVEX 42 7 [origin software=\"kvxlog\" swVersion=\"1\"]"
             "[meta sequenceId=\"3\"] \xEF\xBB\xBF" "disk \"full]\"\n"
             "<12>APP_KAVEX[42]: event 5: local\n",
             f);
  std::fclose(f);
  CliResult r = runCli({"events"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("error        APP_KAVEX[42]: event 7: disk \"full]\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("warning      APP_KAVEX[42]: event 5: local\n"), std::string::npos) << r.out;
  f = std::fopen(eventsPath_.c_str(), "wb");
  std::fputs("<12>APP_KAVEX[42]: event 5: first\n", f);
  std::string huge(70000, 'z');
  std::fputs(huge.c_str(), f);
  std::fclose(f);
  r = runCli({"events"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("event 5: first"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("line 2 is longer than 65536 bytes: this is not an event file"), std::string::npos) << r.err;
}

// Every catalog input has a bound: /dev/zero is refused at once with the
// reason, never read until memory runs out.
TEST_F(CliTest, CatalogInputsAreBounded) {
  std::string dir = tempDir();
  std::string src = dir + "/src.txt";
  std::FILE *f = std::fopen(src.c_str(), "wb");
  std::fputs("7\tseven\n", f);
  std::fclose(f);
  const Case cases[] = {
      {{"catalog", "check", "/dev/zero", src}, 1, "", "/dev/zero: larger than 16776704 bytes"},
      {{"catalog", "check", src, "/dev/zero"}, 1, "", "/dev/zero: larger than 16776704 bytes"},
      {{"catalog", "compile", "/dev/zero", "-o", dir + "/out"}, 1, "", "more than 32767 messages can hold"},
      {{"catalog", "mc", "/dev/zero", "-o", dir + "/out"}, 1, "", "more than 32767 messages can hold"},
      {{"catalog", "dump", "/dev/zero"}, 1, "", "/dev/zero: larger than 5308416 bytes"},
  };
  for (const Case &c : cases) check(c);
}
#endif

// An error in the base file is blamed on the base file.
TEST_F(CliTest, CatalogCheckBlamesTheFileAtFault) {
  std::string dir = tempDir();
  auto put = [&](const char *name, const char *text) {
    std::string p = dir + "/" + name;
    std::FILE *f = std::fopen(p.c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
    return p;
  };
  std::string base = put("base.txt", "x\tnot a number\n"), tr = put("tr.txt", "7\tsieben\n");
  CliResult r = runCli({"catalog", "check", base, tr});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kvxlog catalog check: " + base + ": line 1"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(tr), std::string::npos) << r.err;
}

// A catalog source dir/name with text; its path as the CLI takes it.
// An application's catalog costs its messages: the records below its first
// number are holes, read back as the zeros they stand for.
TEST_F(CliTest, ApplicationCatalogIsSparse) {
  std::string dir = tempDir();
  std::string src =
      writeSource(dir, "six.txt", "20001\tone %s\n20002\ttwo\n20003\tthree\n20004\tfour\n20005\tfive\n29999\tsix\n");
  std::string out = nativePath(dir + "/six");
  check({{"catalog", "compile", src, "-o", out}, 0, out + ": 6 messages, code page none\n", ""});
  std::string bytes = slurp(dir + "/six");
  ASSERT_EQ(bytes.size(), 30000u * 81);
  EXPECT_EQ(bytes.find_first_not_of('\0', 55), 20001u * 81);
  check({{"catalog", "dump", out},
         0,
         "20001\tone %s\n20002\ttwo\n20003\tthree\n20004\tfour\n20005\tfive\n29999\tsix\n",
         ""});
#ifndef _WIN32
  struct stat st = {};
  ASSERT_EQ(stat((dir + "/six").c_str(), &st), 0);
  EXPECT_LT(static_cast<long long>(st.st_blocks) * 512, 100 * 1024) << "bytes on disk";
#endif
}

// A typed header names each parameter by its note where the note can be a
// name, and its source relative to itself: two checkouts give the same bytes.
TEST_F(CliTest, TypedHeaderNamesParametersAndItsSourceRelatively) {
  std::string text = "20001:Moved\tfrom %s<from> to %s<to>, %i<new> %i<to> %x<a3> %s<file name>\n";
  std::string headers[2];
  for (int i = 0; i < 2; ++i) {
    std::string dir = tempDir();
    std::string src = writeSource(dir, "app.txt", text.c_str());
    ASSERT_EQ(runCli({"catalog", "header", src, "--namespace", "app", "-o", nativePath(dir + "/app.hpp")}).status, 0);
    headers[i] = slurp(dir + "/app.hpp");
  }
  EXPECT_EQ(headers[0], headers[1]);
  EXPECT_EQ(headers[0].rfind("// Typed calls for the messages of app.txt,", 0), 0u) << headers[0];
  EXPECT_NE(headers[0].find("inline int Moved(const kvx::arg::text & from, const kvx::arg::text & to, "
                            "kvx::arg::int32 a3, kvx::arg::int32 a4, kvx::arg::hex32 a5, "
                            "const kvx::arg::text & a6)"),
            std::string::npos)
      << headers[0];
}

// A translation is held to its base: swapped or retyped directives fail
// with the number and both texts, before anything is written.
TEST_F(CliTest, TranslationCheckRefusesOtherArguments) {
  std::string dir = tempDir();
  auto put = [&](const char *name, const char *text) { return writeSource(dir, name, text); };
  std::string base = put("base.txt", "20007\t%s<disk> is %i%% full\n20008\tplain\n");
  std::string good = put("good.txt", "codepage\tISO8859-1\n20007\t%s<Platte> ist zu %i%% voll%W\n20008\tschlicht\n");
  std::string swapped = put("swapped.txt", "20007\tzu %i%% voll: %s\n");
  std::string out = nativePath(dir + "/cat");
  check({{"catalog", "check", base, good}, 0, good + ": 2 translated, 0 untranslated, 0 not in the base\n", ""});
  check({{"catalog", "compile", "--check", base, good, "-o", out}, 0,
         out + ": 2 messages, 2 translations matched against " + base + ", code page ISO8859-1\n", ""});
  check({{"catalog", "check", base, swapped}, 1, "",
          "line 1: message 20007 takes the arguments \"is\" where the base text (line 1) takes \"si\"\n"
          "  base:        %s<disk> is %i%% full\n"
          "  translation: zu %i%% voll: %s"});
  std::remove((dir + "/cat").c_str());
  check({{"catalog", "compile", "--check", base, swapped, "-o", out}, 1, "", "message 20007"});
  std::FILE *f = std::fopen((dir + "/cat").c_str(), "rb");
  EXPECT_EQ(f, nullptr) << "nothing written";
  if (f) std::fclose(f);
}

// What a translator and an application's author are told: positions may
// reorder but not change a kind, numbers either side lacks, an unknown code
// page, the library's numbers in an application's catalog, and a dump in the
// reader's code page (the raw bytes on request).
TEST_F(CliTest, CatalogAuthoring) {
  std::string dir = tempDir();
  auto put = [&](const char *name, const char *text) { return writeSource(dir, name, text); };
  std::string base = put("app.txt", "20001\t%i files in %s\n20002\tdone\n20003\tbye\n");
  std::string de = put("app.de.txt", "codepage\tISO8859-1\n20001\tIn %2$s liegen %1$i Dateien \xe4\n20009\tneu\n");
  std::string kind = put("kind.txt", "20001\tIn %2$i liegen %1$i Dateien\n");
  std::string gap = put("gap.txt", "20001\tIn %2$s liegen Dateien\n");
  check({{"catalog", "check", base, de}, 0, de + ": 1 translated, 2 untranslated, 1 not in the base\n",
         "warning: 1 number(s) the base " + base + " lacks: 20009 (line 3)"});
  check({{"catalog", "check", base, kind}, 1, "", "takes the arguments \"ii\" where the base text (line 1) takes \"is\""});
  check({{"catalog", "check", base, gap}, 1, "", "a position below the highest one is never used"});
  check({{"catalog", "compile", put("mixed.txt", "20001\t%1$s and %s\n"), "-o", nativePath(dir + "/m")}, 1, "",
         "line 1: message 20001: some argument directives carry a position"});
  check({{"catalog", "compile", put("k.txt", "codepage\tKLINGON\n20001\tx\n"), "-o", nativePath(dir + "/k")}, 1, "",
         "line 1: unknown code page 'KLINGON'; the reader knows UTF-8, ISO8859-1,"});
  std::string lib = put("lib.txt", "5179\t%i %s\n20001\tx\n");
  check({{"catalog", "compile", lib, "-o", nativePath(dir + "/app")}, 0, nativePath(dir + "/app") + ": 2 messages, code page none\n",
         "warning: line 1: message 5179 is one of the library's own"});
  check({{"catalog", "compile", lib, "-o", nativePath(dir + "/kvxmsgs")}, 0,
         nativePath(dir + "/kvxmsgs") + ": 2 messages, code page none\n", ""});   // the library's catalog, or a full copy
  check({{"catalog", "compile", put("low.txt", "5000\tx\n19999\ty\n20001\tz\n30000\tw\n"), "-o",
          nativePath(dir + "/low")}, 0, nativePath(dir + "/low") + ": 4 messages, code page none\n",
         "warning: 3 number(s) outside the applications' 20000-29999: 5000 (line 1), 19999 (line 2), 30000 (line 4)"});

  std::string cat = nativePath(dir + "/app.de");
  check({{"catalog", "compile", "--check", base, de, "-o", cat}, 0,
         cat + ": 2 messages, 1 translations matched against " + base + ", code page ISO8859-1\n", "20009"});
  {
    ScopedEnv page{"KVX_CODEPAGE", "UTF-8"};
    check({{"catalog", "dump", cat}, 0, "codepage\tUTF-8\n20001\tIn %2$s liegen %1$i Dateien \xc3\xa4\n20009\tneu\n", ""});
    check({{"catalog", "dump", "--raw", cat}, 0,
           "codepage\tISO8859-1\n20001\tIn %2$s liegen %1$i Dateien \xe4\n20009\tneu\n", ""});
  }
}

}  // namespace
}  // namespace kvx::test
