// The catalog's languages and code page from the locale variables, the
// override and the system's answers, and the search that tries a catalog in
// each language before the plain one; on a controlled environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "catalog/catalog.h"
#include "fs/env.h"
#include "fs/file.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

using namespace kvx;
using namespace kvx::test;

namespace {

std::string writeFile(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// What the runtime's getenv and the system answer.
std::map<std::string, std::string> g_runtime;
uint32_t g_acp = 0;
const char *g_ui = "";

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    g_runtime.clear();
    g_acp = 0;
    g_ui = "";
    fake_.api.getEnv = [](const char *name) -> const char * {
      auto it = g_runtime.find(name);
      return it == g_runtime.end() ? nullptr : it->second.c_str();
    };
    fake_.api.envBlock = [] {   // an empty block: the runtime's answers are all there is
      static char empty[2] = {0, 0};
      return empty;
    };
    fake_.api.ansiCodePage = [] { return g_acp; };
    fake_.api.uiLanguage = [](char *buf, uint32_t size) {
      std::snprintf(buf, size, "%s", g_ui);
      return static_cast<uint32_t>(std::strlen(buf));
    };
    fake_.install();
  }
  void TearDown() override { resetProcessState(); }
  FakeSys fake_;
};

}  // namespace

// The reader's code page and languages from the locale variables, the
// override and the system's answers, one table each.

TEST_F(Languages, TargetCodePageAndLanguagesFollowTheLocale) {
  struct Case {
    std::map<std::string, std::string> env;
    uint32_t acp;
    const char *ui;
    const char *codePage;
    const char *languages;   // joined with ","
  } cases[] = {
      {{}, 0, "", "UTF-8", ""},
      {{{"LANG", "C"}}, 0, "", "UTF-8", ""},
      {{{"LANG", "POSIX"}}, 0, "", "UTF-8", ""},
      {{{"LANG", "de_AT.UTF-8"}}, 0, "", "UTF-8", "de_AT,de"},
      {{{"LANG", "de_DE"}}, 0, "", "UTF-8", "de_DE,de"},
      {{{"LANG", "de_DE.ISO-8859-1"}}, 0, "", "ISO8859-1", "de_DE,de"},
      {{{"LANG", "de_DE.iso885915@euro"}}, 0, "", "ISO8859-15", "de_DE,de"},
      {{{"LANG", "ja_JP.eucJP"}}, 0, "", "EUCJIS", "ja_JP,ja"},
      {{{"LANG", "ja_JP.SJIS"}}, 0, "", "SHIFT-JIS", "ja_JP,ja"},
      {{{"LANG", "C.UTF-8"}}, 0, "", "UTF-8", ""},
      {{{"LC_ALL", "fr_FR.ISO-8859-1"}, {"LC_CTYPE", "de_DE.UTF-8"}, {"LANG", "it_IT"}}, 0, "", "ISO8859-1",
       "fr_FR,fr"},
      {{{"LC_CTYPE", "de_DE.ISO-8859-1"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "it_IT.UTF-8"}}, 0, "", "ISO8859-1",
       "fr_FR,fr"},
      {{{"LANGUAGE", "pt_BR:de::fr"}, {"LANG", "de_AT.UTF-8"}}, 0, "", "UTF-8", "pt_BR,pt,de,fr,de_AT"},
      {{{"LANGUAGE", "../../etc/x:de"}}, 0, "", "UTF-8", "de"},   // never part of a path
      {{{"LANG", "de_DE.UTF-8"}, {"KVX_CODEPAGE", "latin1"}}, 0, "", "ISO8859-1", "de_DE,de"},
      {{{"LANG", "de_DE.UTF-8"}}, 1252, "de_AT", "CP1252", "de_DE,de,de_AT"},
      {{}, 932, "ja_JP", "SHIFT-JIS", "ja_JP,ja"},
      {{}, 65001, "", "UTF-8", ""},
      {{{"KVX_CODEPAGE", "undefined"}}, 1252, "", "UNDEFINED", ""},
      {{{"LANG", "xx_XX.A-CODESET-NAME-PAST-20"}}, 0, "", "UTF-8", "xx_XX,xx"},
      {{{"LANGUAGE", "_x:-:_:C_JP:de"}, {"LANG", "_"}}, 0, "", "UTF-8", "C_JP,de"},   // no name without a language, no "C"
      {{{"LANG", "en_US.UTF-32"}}, 0, "", "UTF-32", "en_US,en"},   // refused when the catalog opens
  };
  for (const Case &c : cases) {
    g_runtime = c.env;
    g_acp = c.acp;
    g_ui = c.ui;
    char cp[21] = {};
    catTargetCodePage(cp);
    char langs[kCatLanguagesMax][kCatLanguageSize];
    int n = catLanguages(langs, kCatLanguagesMax);
    std::string joined;
    for (int i = 0; i < n; ++i) joined += (i ? "," : "") + std::string(langs[i]);
    std::string what = c.env.empty() ? "(empty)" : c.env.begin()->first + "=" + c.env.begin()->second;
    EXPECT_STREQ(cp, c.codePage) << what << " acp " << c.acp;
    EXPECT_EQ(joined, c.languages) << what << " ui " << c.ui;
  }
}

// The catalog in the user's language, tried before the plain one in each
// place the locator looks; the path recorded is the plain file's.
TEST_F(Languages, TranslatedLocatorTriesTheLanguagesFirst) {
  std::string inst = tempDir(), other = tempDir();
  writeFile(inst, "kvxmsgs", "plain");
  writeFile(inst, "kvxmsgs.de", "de");
  writeFile(other, "cat", "plain");
  writeFile(other, "cat.de_AT", "de_AT");
  g_runtime["DLC"] = inst;
  struct Case {
    const char *lang;
    const char *kvxmsgs;      // KVXMSGS, or null
    std::string found;        // the name the catalog is opened under
    bool plainBehind;
  } cases[] = {
      {"de_AT.UTF-8", nullptr, "kvxmsgs.de", true},
      {"fr_FR.UTF-8", nullptr, "kvxmsgs", false},
      {"C", nullptr, "kvxmsgs", false},
      {"de_AT.UTF-8", "cat", "cat.de_AT", true},
      {"de_CH.UTF-8", "cat", "cat", false},
  };
  for (const Case &c : cases) {
    g_runtime["LANG"] = c.lang;
    std::string kvxmsgs = c.kvxmsgs ? nat(other + "/" + c.kvxmsgs) : "";
    if (c.kvxmsgs) g_runtime["KVXMSGS"] = kvxmsgs;
    else g_runtime.erase("KVXMSGS");
    const char *used = nullptr;
    int plain = -2;
    int fd = catLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used, &plain);
    ASSERT_GE(fd, 0) << c.lang;
    std::string expect = c.kvxmsgs ? nat(other + "/" + c.found) : c.found;
    EXPECT_EQ(std::string(used), expect) << c.lang;
    EXPECT_EQ(plain >= 0, c.plainBehind) << c.lang;
    fsClose(fd);
    if (plain >= 0) fsClose(plain);
  }
  EXPECT_EQ(std::string(g_sysGlobals->msgFilePath), nat(inst + "/kvxmsgs"));   // never a translation
}
