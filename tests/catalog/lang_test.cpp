// Catalogs in the reader's language and code page: the locale settings pick
// the translation, the plain catalog stands behind it, texts are converted
// into the target code page with the fit rules of converted records, and a
// library message whose text would read other arguments is never expanded.
#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "catalog_fixture.h"
#include "diag/diag.h"
#include "fs/env.h"
#include "msg/format.h"
#include "diag/msgids.h"
#include "os/os.h"

namespace kvx::test {
namespace {

const char *const kLocaleVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "KVX_CODEPAGE", "KVXCONV"};

class LangTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    for (const char *v : kLocaleVars) {
      const char *value = std::getenv(v);
      saved_.push_back(value ? value : "");
      setEnvVar(v, "");
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) setEnvVar(kLocaleVars[i], saved_[i].c_str());
    CatalogTest::TearDown();
  }
  // Only the variables given are set; each case starts from a closed catalog.
  void locale(std::initializer_list<std::pair<const char *, const char *>> vars) {
    msgClose();
    for (const char *v : kLocaleVars) setEnvVar(v, "");
    for (auto [name, value] : vars) setEnvVar(name, value);
    clearOut();
  }
  std::string print(int n) {
    char buf[kMsgBuffer];
    msgp(0, n, buf);
    return buf;
  }

 private:
  std::vector<std::string> saved_;
};

TEST_F(LangTest, LocaleSettingsChooseTheCatalog) {
  std::string dir = tempDir();
  auto place = [&](const std::string &name, CatalogWriter w) {
    std::string path = dir + "/" + name;
    std::string bytes = w.bytes();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  std::string plain = place("kvxmsgs", CatalogWriter().highest(9).finalRecord(5, "plain").finalRecord(6, "only plain"));
  place("kvxmsgs.de", CatalogWriter().highest(5).finalRecord(5, "deutsch"));          // no 6: above its bound
  place("kvxmsgs.de_AT", CatalogWriter().highest(9).finalRecord(5, "oesterreichisch"));  // 6 an unused record
  place("kvxmsgs.pt", CatalogWriter().highest(9).finalRecord(5, "portugues"));
  use(nativePath(plain));
  struct Case {
    std::initializer_list<std::pair<const char *, const char *>> vars;
    const char *text;
  } cases[] = {
      {{}, "plain"},
      {{{"LANG", "C"}}, "plain"},
      {{{"LANG", "de_DE.UTF-8"}}, "deutsch"},
      {{{"LANG", "de_AT.UTF-8"}}, "oesterreichisch"},
      {{{"LANG", "de_CH"}}, "deutsch"},
      {{{"LANG", "fr_FR.UTF-8"}}, "plain"},
      {{{"LC_MESSAGES", "de_AT.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "oesterreichisch"},
      {{{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "de_AT"}}, "deutsch"},
      {{{"LANGUAGE", "fr:pt_BR:de"}, {"LANG", "de_AT.UTF-8"}}, "portugues"},
      {{{"LANGUAGE", "fr"}, {"LANG", "de_AT.UTF-8"}}, "oesterreichisch"},
  };
  for (const Case &c : cases) {
    locale(c.vars);
    std::string what = c.vars.size() ? std::string(c.vars.begin()->first) + "=" + c.vars.begin()->second : "none";
    EXPECT_EQ(print(5), c.text) << what;
    EXPECT_EQ(print(6), "only plain") << what << ": a number the translation lacks";
    EXPECT_EQ(out(), "") << what;
  }
  // The system's UI language counts after the variables (Windows).
  locale({});
  fake().api.uiLanguage = [](char *buf, uint32_t size) { return static_cast<uint32_t>(snprintf(buf, size, "de_AT")); };
  fake().install();
  EXPECT_EQ(print(5), "oesterreichisch");
}

struct Conversion1 {
  const char *what;
  const char *codePage;      // the catalog's header
  std::string text;          // message 5, in that code page
  std::initializer_list<std::pair<const char *, const char *>> vars;
  std::string expect;        // what msgp gives
  bool needsMap;
};

TEST_F(LangTest, TextsAreConvertedIntoTheReadersCodePage) {
  std::string map = std::string(KVX_BINARY_DIR) + "/convmap.cp";
  std::FILE *mapFile = std::fopen(map.c_str(), "rb");
  bool haveMap = mapFile != nullptr;
  if (mapFile) std::fclose(mapFile);
  const std::string e155(155, '\xE9'), e380(380, '\xE9');
  std::string u155;
  for (int i = 0; i < 155; ++i) u155 += "\xC3\xA9";
  // The target through KVX_CODEPAGE, which every platform honours (the locale
  // variables only count where the system has no ANSI code page).
  Conversion1 cases[] = {
      {"Latin-1 to UTF-8, no map needed", "ISO8859-1", "Caf\xE9 ferm\xE9", {{"KVX_CODEPAGE", "utf8"}},
       "Caf\xC3\xA9 ferm\xC3\xA9", false},
      {"a header spelled another way", "iso-8859-1", "Caf\xE9", {{"KVX_CODEPAGE", "UTF-8"}}, "Caf\xC3\xA9", false},
      {"UTF-8 stays as it is", "UTF-8", "Caf\xC3\xA9", {{"KVX_CODEPAGE", "UTF-8"}}, "Caf\xC3\xA9", false},
      {"a Latin-1 reader", "ISO8859-1", "Caf\xE9", {{"KVX_CODEPAGE", "ISO-8859-1"}}, "Caf\xE9", false},
      {"Latin-1 to CP1252, no map needed", "ISO8859-1", "Caf\xE9\x85", {{"KVX_CODEPAGE", "WINDOWS-1252"}},
       "Caf\xE9?", false},
      {"three records grow to 310 bytes", "ISO8859-1", e155, {{"KVX_CODEPAGE", "UTF-8"}}, u155, false},
      {"five records grow past the assembly buffer", "ISO8859-1", e380, {{"KVX_CODEPAGE", "UTF-8"}},
       "Exceeded maximum message size while processing message number 5.", false},
      {"Shift-JIS to UTF-8", "SHIFT-JIS", "\x93\xFA\x96\x7B\x8C\xEA", {{"KVX_CODEPAGE", "UTF-8"}},
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true},
#ifndef _WIN32
      {"the locale's codeset", "ISO8859-1", "Caf\xE9", {{"LANG", "fr_FR.UTF-8"}}, "Caf\xC3\xA9", false},
      {"a locale without codeset reads UTF-8", "ISO8859-1", "Caf\xE9", {{"LANG", "fr_FR"}}, "Caf\xC3\xA9", false},
#endif
  };
  for (const Conversion1 &c : cases) {
    if (c.needsMap && !haveMap) continue;
    CatalogWriter w;
    int next = 50;
    w.highest(20).codePage(c.codePage).message(5, c.text, &next);
    use(nativePath(w.write("kvxmsgs")));
    locale(c.vars);
    setEnvVar("KVXCONV", c.needsMap ? nativePath(map).c_str() : nativePath(tempDir() + "/no-map").c_str());
    EXPECT_EQ(print(5), c.expect) << c.what;
    int before = reads();
    EXPECT_EQ(print(5), c.expect) << c.what << ", from the cache";
    EXPECT_EQ(reads(), before) << c.what;
    EXPECT_EQ(out(), "") << c.what;
  }
}

// Texts are formatted in the reader's code page, so it must be one of bytes
// where "%" is "%": a page of 16- or 32-bit units is refused once and UTF-8
// read instead; U+7325 (bytes "%s" in UTF-16LE) never becomes a directive.
TEST_F(LangTest, AReadersCodePageOfWideUnitsIsRefused) {
  std::string map = std::string(KVX_BINARY_DIR) + "/convmap.cp";
  std::FILE *mapFile = std::fopen(map.c_str(), "rb");
  bool haveMap = mapFile != nullptr;
  if (mapFile) std::fclose(mapFile);
  const std::string text = "Name: %s \xE7\x8C\xA5 " + std::string(150, 'x');   // three records
  struct Case {
    const char *page;
    std::string expect;   // what follows "Name: arg "
    bool refused;
  } cases[] = {
      {"UTF-8", "\xE7\x8C\xA5", false},
      {"UTF-16LE", "\xE7\x8C\xA5", true},
      {"UTF-16", "\xE7\x8C\xA5", true},
      {"UTF-32LE", "\xE7\x8C\xA5", true},
      {"utf-32be", "\xE7\x8C\xA5", true},
      {"UCS-2", "\xE7\x8C\xA5", true},
      {"SHIFT-JIS", "\xE0\xCE", false},     // a double-byte page: its second bytes are never "%"
      {"EUCJIS", "\xE0\xD0", false},
  };
  for (const Case &c : cases) {
    if (!haveMap && std::strcmp(c.page, "UTF-8") != 0) continue;
    CatalogWriter w;
    int next = 50;
    w.highest(20).codePage("UTF-8").message(5, text, &next);
    use(nativePath(w.write("kvxmsgs")));
    locale({{"KVX_CODEPAGE", c.page}, {"KVXCONV", nativePath(map).c_str()}});
    for (int i = 0; i < 2; ++i) {
      char buf[kMsgBuffer];
      msgp(0, 5, buf, "arg");
      EXPECT_EQ(std::string(buf), "Name: arg " + c.expect + " " + std::string(150, 'x')) << c.page;
    }
    std::string o = out();
    size_t told = o.find("is not one of bytes; messages are read in UTF-8");
    EXPECT_EQ(told != std::string::npos, c.refused) << c.page << ": " << o;
    if (c.refused) {
      EXPECT_EQ(o.find("is not one of bytes", told + 1), std::string::npos) << c.page << ": told once";
    }
  }
}

// However the catalog's own page is declared, the directives are those of
// the text as the file holds it: a conversion that would make one (here a
// catalog declared UTF-16LE whose bytes "%\0s\0" convert to "%s") leaves
// the text unexpanded.
TEST_F(LangTest, AConversionNeverMakesADirective) {
  std::string map = std::string(KVX_BINARY_DIR) + "/convmap.cp";
  std::FILE *mapFile = std::fopen(map.c_str(), "rb");
  if (!mapFile) GTEST_SKIP() << "no conversion map";
  std::fclose(mapFile);
  CatalogWriter w;
  w.highest(20).codePage("UTF-16LE").finalRecord(5, std::string("A\0%\0s\0", 6));
  use(nativePath(w.write("kvxmsgs")));
  locale({{"KVX_CODEPAGE", "UTF-8"}, {"KVXCONV", nativePath(map).c_str()}});
  char buf[kMsgBuffer];
  msgp(0, 5, buf);   // no argument: a made "%s" would read one nobody passed
  EXPECT_EQ(std::string(buf).substr(0, 3), "A%s");
}

TEST_F(LangTest, AConversionThatCannotBeSetUpIsToldOncePerOpen) {
  CatalogWriter w;
  w.highest(30).codePage("ISO8859-1").finalRecord(5, "Caf\xE9").finalRecord(24, "%Bno conversion for %s");
  use(nativePath(w.write("kvxmsgs")));
  locale({{"KVX_CODEPAGE", "KOI8-R"}, {"KVXCONV", nativePath(tempDir() + "/no-map").c_str()}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(print(5), "Caf\xE9");
  std::string o = out();
  size_t at = o.find("no conversion for KVXMSGS\n");
  EXPECT_NE(at, std::string::npos) << o;
  EXPECT_EQ(o.find("no conversion for KVXMSGS\n", at + 1), std::string::npos) << o;
}

#ifndef _WIN32
// A FIFO named as a catalog, alone or first in a list, or as the conversion
// map, is refused at once and in words: an open that waited for a writer
// would hang the host at its first message.
TEST_F(LangTest, AFifoIsRefusedAtOnceAsCatalogOrMap) {
  std::string dir = tempDir(), fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string real = CatalogWriter().highest(30).finalRecord(5, "real").write("app");
  struct Case { std::string list; std::string text, words; } cases[] = {
      {fifo, "", fifo + " is not a regular file"},
      {fifo + osPathListSeparator() + real, "real", "unable to open message file: " + fifo},
  };
  for (const Case &c : cases) {
    locale({});
    use(c.list);
    testing::internal::CaptureStderr();
    EXPECT_EQ(print(5).substr(0, c.text.size()), c.text) << c.list;
    std::string words = out() + testing::internal::GetCapturedStderr();
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
  }
  CatalogWriter latin;
  latin.highest(30).codePage("ISO8859-1").finalRecord(5, "Caf\xE9").finalRecord(24, "%Bno conversion for %s");
  use(nativePath(latin.write("kvxmsgs")));
  locale({{"KVX_CODEPAGE", "KOI8-R"}, {"KVXCONV", fifo.c_str()}});
  EXPECT_EQ(print(5), "Caf\xE9");
  EXPECT_NE(out().find("no conversion for KVXMSGS\n"), std::string::npos) << out();
  std::remove(fifo.c_str());
}
#endif

// Message 5179 as "%s%s%s" used to read the error number as a text pointer.
TEST_F(LangTest, HostileTextOfALibraryMessageIsNeverExpanded) {
  std::string dir = tempDir();
  auto place = [&](const std::string &name, CatalogWriter w) {
    std::string path = dir + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(w.bytes().data(), 1, w.bytes().size(), f);
    std::fclose(f);
    return path;
  };
  struct Case {
    const char *what;
    std::string plain5179, de5179;   // "" for no such catalog
    const char *lang;
    std::string out;                 // the message as output
  } cases[] = {
      {"three texts for a number and a text", "%BOpen %s%s%s<x> (5179)", "", "C",
       "Open %s%s%s<x> (5179)"},
      {"a 64-bit number", "%BOpen %J for %s", "", "C", "Open %J for %s"},
      {"fewer arguments are fine", "%BOpen failed %i", "", "C", "Open failed 5"},
      {"a hostile translation gives way to the plain text", "%BOpen error %i for %s", "%B%s%s%s kaputt", "de_DE",
       "Open error 5 for src"},
      {"both hostile: the plain text, unexpanded", "%B%s%i", "%B%s%s%s kaputt", "de_DE", "%s%i"},
  };
  for (const Case &c : cases) {
    std::string plain = place("kvxmsgs", CatalogWriter().highest(6000).finalRecord(kMsgEvtOpen, c.plain5179));
    if (!c.de5179.empty()) place("kvxmsgs.de", CatalogWriter().highest(6000).finalRecord(kMsgEvtOpen, c.de5179));
    else std::remove((dir + "/kvxmsgs.de").c_str());
    use(nativePath(plain));
    locale({{"LANG", c.lang}});
    diagNumber(kMsgEvtOpen, 5, "src");
    std::string o = out();
    EXPECT_EQ(o.substr(o.size() < c.out.size() + 1 ? 0 : o.size() - c.out.size() - 1), c.out + "\n") << c.what;
    bool refused = o.find("takes the arguments") != std::string::npos;
    EXPECT_EQ(refused, o != c.out + "\n") << c.what << ": " << o;
    // The refused text is kept as refused: the next use says nothing more.
    clearOut();
    diagNumber(kMsgEvtOpen, 5, "src");
    EXPECT_EQ(out(), c.out + "\n") << c.what;
  }
}

#ifdef _WIN32
// The real system answers under Wine: an ANSI code page and a UI language,
// and a Latin-1 catalog read in that code page.
TEST_F(LangTest, WindowsAnsiCodePageAndUiLanguage) {
  uint32_t acp = osAnsiCodePage();
  EXPECT_NE(acp, 0u);
  char cp[21];
  catTargetCodePage(cp);
  EXPECT_NE(cp[0], 0);
  char ui[16];
  uint32_t n = osUiLanguage(ui, sizeof ui);
  EXPECT_GE(n, 2u) << ui;
  EXPECT_EQ(std::strlen(ui), n);
  if (acp == 1252) {
    EXPECT_STREQ(cp, "CP1252");
    CatalogWriter w;
    w.highest(20).codePage("ISO8859-1").finalRecord(5, "Caf\xE9");
    use(w);
    locale({});
    EXPECT_EQ(print(5), "Caf\xE9");
    EXPECT_NE(g_catalog.conversion, nullptr);
  }
}
#endif

}  // namespace
}  // namespace kvx::test
