// Component catalogs: an application's catalogs asked before the library's
// own, each in the user's language, and a translation held at run time to
// its base text (refused once, never fed the wrong arguments).
#include <fstream>

#include "catalog_fixture.h"
#include "msg/msg.h"
#include "support/exact_args.h"
#include "os/os.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class Components : public CatalogTest {
 protected:
  void SetUp() override {
    for (const char *name : kSaved) {
      const char *v = std::getenv(name);
      saved_.push_back(v ? v : "");
      setEnvVar(name, "");
    }
    CatalogTest::SetUp();
  }
  void TearDown() override {
    CatalogTest::TearDown();
    for (size_t i = 0; i < saved_.size(); ++i) setEnvVar(kSaved[i], saved_[i].c_str());
  }
  // The catalog w as dir/name.
  static std::string put(const std::string &dir, const std::string &name, const CatalogWriter &w) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << w.bytes();
    return path;
  }
  static std::string dirOf(const std::string &path) { return path.substr(0, path.find_last_of("/\\")); }

  static constexpr const char *kSaved[] = {"DLC", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
  std::vector<std::string> saved_;
};

TEST_F(Components, ApplicationCatalogsBeforeTheLibrarys) {
  std::string lib = dirOf(CatalogWriter().finalRecord(5, "lib %s").finalRecord(6, "lib six").write("kvxmsgs"));
  put(lib, "kvxmsgs.de", CatalogWriter().finalRecord(5, "Bib %s"));
  std::string app = CatalogWriter().highest(20001).finalRecord(6, "app six").finalRecord(20001, "app %i").write("app");
  put(dirOf(app), "app.de", CatalogWriter().finalRecord(20001, "App %i"));
  std::string second = CatalogWriter().finalRecord(20001, "never").finalRecord(20002, "second").write("two");
  setEnvVar("DLC", lib.c_str());
  struct Case {
    const char *lang;
    std::string expect;
  } cases[] = {
      {"C", "app 7\nlib x\napp six\nsecond\n"},
      {"de_DE.UTF-8", "App 7\nBib x\napp six\nsecond\n"},
  };
  std::string list = app + osPathListSeparator() + second;
  for (const Case &c : cases) {
    setEnvVar("LANG", c.lang);
    use(list);
    clearOut();
    msgn(20001, 7);
    msgn(5, "x");
    msgn(6);
    msgn(20002);
    EXPECT_EQ(out(), c.expect) << c.lang;
    msgClose();
  }

  // A name of the list that does not open is told once; the others answer.
  setEnvVar("LANG", "C");
  std::string missing = dirOf(app) + "/none";
  use(missing + osPathListSeparator() + app);
  clearOut();
  msgn(20001, 1);
  msgn(5, "y");
  EXPECT_EQ(out(), "msgOpen: unable to open message file: " + missing + "\napp 1\nlib y\n");
  msgClose();

  // A name of the list that is no catalog is left out, told in words; the
  // catalogs behind it, the library's own among them, answer.
  std::string junk = put(dirOf(app), "junk", CatalogWriter().versionText("x:0:").finalRecord(5, "root:x:0:0"));
  use(junk + osPathListSeparator() + app);
  clearOut();
  testing::internal::CaptureStderr();
  msgn(20001, 2);
  msgn(5, "w");
  std::string words = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out(), "app 2\nlib w\n");
  // the path as the locator found it, in the platform's own form
  EXPECT_NE(words.find("junk is not a message catalog; the catalogs behind it answer"), std::string::npos) << words;
  msgClose();

  // Naming the library's own catalog, as before, opens it once.
  use(lib + "/kvxmsgs");
  clearOut();
  msgn(5, "z");
  EXPECT_EQ(out(), "lib z\n");
  EXPECT_EQ(g_catalog.behindCount, 0);
}

TEST_F(Components, TranslationHeldToItsBase) {
  std::string app = CatalogWriter()
                        .finalRecord(20001, "count %i in %s")
                        .finalRecord(20002, "%i in %s")
                        .finalRecord(20003, "%s: %i")
                        .write("app");
  std::string de = put(dirOf(app), "app.de",
                       CatalogWriter()
                           .finalRecord(20001, "Zahl %s in %i")
                           .finalRecord(20002, "%2$s hat %1$i")
                           .finalRecord(20003, "%1$s: %i"));
  setEnvVar("LANG", "de_DE.UTF-8");
  use(app);
  testing::internal::CaptureStderr();
  msgn(20001, 5, "x");
  msgn(20001, 6, "y");
  msgn(20002, 3, "x");
  msgn(20003, "a", 1);
  EXPECT_EQ(out(), "count 5 in x\ncount 6 in y\nx hat 3\na: 1\n");  // the refusals on standard error
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kvxlog: message 20001 of " + de +
                " takes the arguments \"si\" where its base text takes \"is\"; the base text is used\n"
                "kvxlog: message 20003 of " +
                de +
                " takes the arguments \"s\" where its base text takes \"si\": some argument "
                "directives carry a position (%2$s) and some do not; the base text is used\n");
}

// A translation whose base cannot be read is refused, told once, and shown
// unexpanded: fed the one argument the base promised, it reads no more (the
// list holds exactly that one, so ASan would see a read past it). A position
// inside a note is refused against a readable base. A translation that reads
// no argument needs no base.
TEST_F(Components, TranslationWithoutAReadableBaseIsNotExpanded) {
  const std::string translated = "Datei %s %s %s";
  struct Case {
    const char *what;
    CatalogWriter base;
    std::string text, expect, told;
  } cases[] = {
      {"no plain catalog", CatalogWriter(), translated, "Datei %s %s %s", "no plain catalog is open"},
      {"base cut short", CatalogWriter().finalRecord(20002, "file %s").truncate(20002 * 81 + 40), translated,
       "Datei %s %s %s", "its record cannot be read"},
      {"base chain broken", CatalogWriter().continuedRecord(20002, 0, std::string(75, 'f')), translated,
       "Datei %s %s %s", "its chain of records is broken"},
      {"base mixed", CatalogWriter().finalRecord(20002, "%1$s %s"), translated, "Datei %s %s %s",
       "some argument directives carry a position"},
      {"position in a note", CatalogWriter().finalRecord(20002, "file %s"), "Datei %1$s<Name%2$s%3$s", "file x",
       "where its base text takes \"s\": a note <...> holds"},
  };
  setEnvVar("LANG", "de_DE.UTF-8");
  for (Case &c : cases) {
    std::string app = c.base.write("app");
    if (&c == &cases[0]) std::remove(app.c_str());  // only the translation is installed
    put(dirOf(app), "app.de", CatalogWriter().finalRecord(20002, c.text).finalRecord(20003, "schlicht"));
    use(app);
    testing::internal::CaptureStderr();  // a refusal is said there
    for (int twice = 0; twice < 2; ++twice) {
      ExactArgs args;
      args.text("x");
      char text[kMsgBuffer];
      msgNumberPrintV(20002, text, args.list());
      EXPECT_EQ(std::string(text), c.expect) << c.what;
    }
    msgn(20003);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.told), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find("message 20002"), err.rfind("message 20002")) << c.what << ": told once: " << err;
    EXPECT_EQ(out(), "schlicht\n") << c.what;
    msgClose();
    clearOut();
  }
}

}  // namespace
