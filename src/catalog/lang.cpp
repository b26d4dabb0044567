// The catalog's languages and code page: the user's languages worked out from
// the locale variables and the system, the catalog searched for in each of
// them before the plain one, and the code page the user reads in. Language
// names that could leave a file name's place are never tried.
#include <cstddef>
#include <cstdio>

#include "catalog/catalog_state.h"
#include "cc/cc_names.h"
#include "fs/env.h"
#include "fs/search.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// Appends one language (and its bare language part) to the list.
void addLanguage(const char *entry, char (*out)[kCatLanguageSize], int max, int *n) {
  char lang[kCatLanguageSize];
  int len = 0;
  for (const char *p = entry; *p && *p != '.' && *p != '@' && *p != ':'; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok || len == kCatLanguageSize - 1) return;  // not a language name: never part of a file name
    lang[len++] = c;
  }
  lang[len] = 0;
  // A language name starts with a letter: "_x", "-" and "_" are none (they
  // would make catalog names such as "kvxmsgs." or "kvxmsgs.-").
  bool letter = (lang[0] >= 'a' && lang[0] <= 'z') || (lang[0] >= 'A' && lang[0] <= 'Z');
  if (!letter || txtCompare(lang, "C") == 0 || txtCompare(lang, "POSIX") == 0) return;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      char *cut = txtFindChar(lang, '_');
      if (!cut) cut = txtFindChar(lang, '-');
      if (!cut) return;
      *cut = 0;
      if (txtCompare(lang, "C") == 0 || txtCompare(lang, "POSIX") == 0) return;  // "C_JP" is no language either
    }
    bool seen = false;
    for (int i = 0; i < *n && !seen; ++i) seen = txtCompare(out[i], lang) == 0;
    if (!seen && *n < max) txtCopyN(out[(*n)++], lang, kCatLanguageSize - 1);
  }
}

// The locale variables in the order each category reads them: the first that
// is set and not empty gives the category's locale.
constexpr EnvVar kMessagesLocale[] = {kEnvLcAll, kEnvLcMessages, kEnvLang};
constexpr EnvVar kCharacterLocale[] = {kEnvLcAll, kEnvLcCtype, kEnvLang};

template <size_t N>
const char *firstSet(const EnvVar (&vars)[N]) {
  for (EnvVar var : vars)
    if (const char *v = envVar(var); v && *v) return v;
  return nullptr;
}

}  // namespace

int catFindOne(SysGlobals *block, const char *name, int kind, char *usedName, int *plainFd, char *plainFound,
               bool *translated) {
  *plainFd = -1;
  plainFound[0] = 0;
  char found[kPathMax + 1];
  int translatedFd = -1;
  char langs[kCatLanguagesMax][kCatLanguageSize];
  int count = catLanguages(langs, kCatLanguagesMax);
  for (int i = 0; i < count && translatedFd < 0; ++i) {
    char candidate[kPathMax + 1];
    int n = std::snprintf(candidate, sizeof candidate, "%s.%s", name, langs[i]);
    if (n < 0 || n >= static_cast<int>(sizeof candidate)) continue;  // too long: never cut and tried
    translatedFd = envOpenFound(candidate, kind, block, found);
    if (translatedFd >= 0) txtCopyN(usedName, candidate, kPathMax);
  }
  int plain = envOpenFound(name, kind, block, plainFound);
  if (plain >= 0) envRecordCatalogPath(block, plainFound);
  else plainFound[0] = 0;
  if (translated) *translated = translatedFd >= 0;
  if (translatedFd < 0) {
    if (plain >= 0) txtCopyN(usedName, name, kPathMax);
    return plain;
  }
  *plainFd = plain;
  return translatedFd;
}

int catLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName, int *plainFd) {
  *plainFd = -1;
  envInstallDir(block);
  int kind;
  const char *name = envChooseName(var, defaultName, explicitName, &kind);
  if (!name) return -1;
  char plainFound[kPathMax + 1];
  int fd = catFindOne(block, name, kind, g_catalog.translatedName, plainFd, plainFound);
  if (fd >= 0 && usedName) *usedName = g_catalog.translatedName;
  return fd;
}

int catLanguages(char (*out)[kCatLanguageSize], int max) {
  int n = 0;
  if (const char *list = envVar(kEnvLanguage)) {
    for (const char *p = list; *p;) {
      addLanguage(p, out, max, &n);
      while (*p && *p != ':') ++p;
      if (*p) ++p;
    }
  }
  if (const char *locale = firstSet(kMessagesLocale)) addLanguage(locale, out, max, &n);
  char ui[kCatLanguageSize];
  if (osUiLanguage(ui, sizeof ui) > 0) addLanguage(ui, out, max, &n);
  return n;
}

void catTargetCodePage(char *out) {
  if (const char *forced = envVar(kEnvCodePage); forced && *forced && ccCanonicalName(forced, out)) return;
  if (uint32_t acp = osAnsiCodePage()) {
    ccNameOfCodePageNumber(acp, out);
    return;
  }
  const char *locale = firstSet(kCharacterLocale);
  const char *dot = locale ? txtFindChar(locale, '.') : nullptr;
  char codeset[kCcNameSize] = {};
  if (dot) {
    int len = 0;
    const char *p = dot + 1;
    for (; *p && *p != '@' && len < kCcNameSize - 1; ++p) codeset[len++] = *p;
    codeset[*p && *p != '@' ? 0 : len] = 0;  // a codeset too long for a name is none
  }
  if (!codeset[0] || !ccCanonicalName(codeset, out)) txtCopyN(out, "UTF-8", kCcNameSize - 1);
}

}  // namespace kvx
