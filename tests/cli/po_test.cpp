// Translators' PO files both ways: an export gettext's own tools accept and
// count as kvxlog catalog check does, a msgmerge after the base changed that
// comes back without the changed message, and the entries an import leaves
// out or refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_run.h"

namespace kvx::test {
namespace {

class Po : public ::testing::Test {
 protected:
  std::string put(const char *name, const char *text) { return writeSource(dir_, name, text); }
  std::string path(const char *name) { return nativePath(dir_ + "/" + name); }

  std::string dir_ = tempDir();
  std::string base_ = put("app.txt",
                          "# the base\n20001:JobDone\tJob %s<job> done in %i<seconds> s\n"
                          "20002\tDisk \"%s\" full\t!\n20003\tbye\n");
  // An ISO 8859-1 translation ("fertig \xe4" is UTF-8 in the PO file) with a number the base lacks.
  std::string de_ = put("app.de.txt",
                        "codepage\tISO8859-1\n20001\tAuftrag %s<job> nach %i<seconds> s fertig \xe4\n"
                        "20002\tPlatte \"%s\" voll\t!\n20007\talt\n");
};

const char kDeBack[] =
    "codepage\tUTF-8\n20001\tAuftrag %s<job> nach %i<seconds> s fertig \xc3\xa4\n"
    "20002\tPlatte \"%s\" voll\t!\n";

// The texts of an imported source, without its first comment line.
std::string body(const std::string &src) { return src.substr(src.find('\n') + 1); }

TEST_F(Po, ExportsEveryMessageAndImportsTheTranslationBack) {
  ASSERT_EQ(runCli({"catalog", "po", "export", base_, de_, "-o", path("de.po")}).status, 0);
  std::string po = slurp(dir_ + "/de.po");
  for (const char *part : {"\"Language: de\\n\"", "charset=UTF-8", "#. JobDone\n#. %s<job> %i<seconds>\n",
                           "#, kvxlog-format\nmsgctxt \"20001\"\nmsgid \"Job %s<job> done in %i<seconds> s\"\n"
                           "msgstr \"Auftrag %s<job> nach %i<seconds> s fertig \xc3\xa4\"\n",
                           "msgid \"Disk \\\"%s\\\" full\\t!\"", "msgctxt \"20003\"\nmsgid \"bye\"\nmsgstr \"\"\n",
                           "#~ msgctxt \"20007\""})
    EXPECT_NE(po.find(part), std::string::npos) << part << "\n" << po;
  CliResult r = runCli({"catalog", "po", "import", path("de.po"), "-o", path("back.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(body(slurp(dir_ + "/back.txt")), kDeBack);
  ASSERT_EQ(runCli({"catalog", "po", "export", base_, "-o", path("app.pot")}).status, 0);
  EXPECT_NE(slurp(dir_ + "/app.pot").find("\"Language: \\n\""), std::string::npos);
}

// What an import leaves out (fuzzy, obsolete, untranslated) and what it refuses, each with its line.
TEST_F(Po, ImportLeavesOutAndRefuses) {
  std::string head = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  std::string kept = head +
                     "#, fuzzy, kvxlog-format\nmsgctxt \"20001\"\nmsgid \"a %s\"\nmsgstr \"b %s\"\n\n"
                     "msgctxt \"20002\"\nmsgid \"c\"\nmsgstr \"\"\n\n"
                     "#~ msgctxt \"20003\"\n#~ msgid \"d\"\n#~ msgstr \"e\"\n\n"
                     "msgctxt \"20004\"\nmsgid \"\"\n\"long \"\n\"%s\"\nmsgstr \"\"\n\"lang \"\n\"%s\"\n";
  put("kept.po", kept.c_str());
  CliResult r = runCli({"catalog", "po", "import", path("kept.po"), "-o", path("kept.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(body(slurp(dir_ + "/kept.txt")), "codepage\tUTF-8\n20004\tlang %s\n");

  struct Case {
    std::string entry, error;
  } cases[] = {
      {"msgctxt \"20001\"\nmsgid \"%s has %i\"\nmsgstr \"%i hat %s\"\n",
       "line 4: message 20001 takes the arguments \"is\" where its base text takes \"si\""},
      {"msgctxt \"20001\"\nmsgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"eins\"\nmsgstr[1] \"viele\"\n",
       "line 4: a plural entry (msgid_plural)"},
      {"msgctxt \"x1\"\nmsgid \"a\"\nmsgstr \"b\"\n", "line 4: msgctxt \"x1\" is no message number"},
      {"msgctxt \"20001\"\nmsgid \"a\"\nmsgstr \"b\\nc\"\n", "a line break cannot stand in a catalog text"},
      {"msgctxt \"20001\"\nmsgid \"a\"\nmsgstr b\n", "line 6: msgstr takes a quoted string"},
  };
  for (const Case &c : cases) {
    put("bad.po", (head + c.entry).c_str());
    r = runCli({"catalog", "po", "import", path("bad.po"), "-o", path("bad.txt")});
    EXPECT_EQ(r.status, 1) << c.entry;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.entry << "\n" << r.err;
  }
  EXPECT_EQ(slurp(dir_ + "/bad.txt"), "") << "nothing written";
}

#if defined(KVX_MSGFMT) && defined(KVX_MSGMERGE)

// A command's standard error, in a file of the test's folder; its status.
int run(const std::string &command, std::string *err) {
  std::string file = std::string(KVX_BINARY_DIR) + "/po_err.txt";
  int status = std::system((command + " 2>" + file).c_str());
  *err = slurp(file);
  std::remove(file.c_str());
  return status;
}

TEST_F(Po, GettextsToolsReadTheExportAndMergeIt) {
  ASSERT_EQ(runCli({"catalog", "po", "export", base_, de_, "-o", path("de.po")}).status, 0);
  std::string err;
  EXPECT_EQ(run(std::string(KVX_MSGFMT) + " -c --statistics -o /dev/null " + dir_ + "/de.po", &err), 0) << err;
  EXPECT_EQ(err, "2 translated messages, 1 untranslated message.\n");
  CliResult check = runCli({"catalog", "check", base_, de_});
  EXPECT_NE(check.out.find("2 translated, 1 untranslated"), std::string::npos) << check.out;

  // The base's first text changes: msgmerge marks its translation fuzzy, and the import leaves it out.
  std::string changed = put("app2.txt",
                            "20001:JobDone\tJob %s<job> finished in %i<seconds> s\n"
                            "20002\tDisk \"%s\" full\t!\n20003\tbye\n");
  ASSERT_EQ(runCli({"catalog", "po", "export", changed, "-o", path("app.pot")}).status, 0);
  EXPECT_EQ(
      run(std::string(KVX_MSGMERGE) + " -q " + dir_ + "/de.po " + dir_ + "/app.pot -o " + dir_ + "/merged.po", &err), 0)
      << err;
  EXPECT_NE(slurp(dir_ + "/merged.po").find("#, fuzzy"), std::string::npos);
  CliResult r = runCli({"catalog", "po", "import", path("merged.po"), "-o", path("merged.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(body(slurp(dir_ + "/merged.txt")), "codepage\tUTF-8\n20002\tPlatte \"%s\" voll\t!\n");
}

#endif

}  // namespace
}  // namespace kvx::test
