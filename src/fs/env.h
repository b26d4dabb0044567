// The environment snapshot, the lookup with the caller's overrides, the
// install directory with its check, and the support-file locator. The
// snapshot is taken and rewritten once; nothing here frees what it caches.
#pragma once

#include "fs/env_vars.h"
#include "fs/file.h"

namespace kvx {

constexpr int kInstallDirMax = 1024;   // longest "DLC" value the check accepts

const char *envBlockLookup(const char *name);      // into the snapshot, or null
const char *envLookup(const char *name);           // overrides, then getenv
const char *envVar(EnvVar var);                    // the same for a variable of the list
// The caller's overrides of DLC and KVXMSGS are kept with the event-log
// settings, above this layer: start-up hands in their readers ("" or null: none).
struct EnvOverrides {
  const char *(*dlc)();
  const char *(*msgFile)();
};
void envInstallOverrides(EnvOverrides overrides);
void envInstallDir(SysGlobals *block);             // makes sure block->installDir is set (never null after;
                                                   // osDefaultInstallDir() when DLC is unset)
int envCheckInstallDir(const char *dir, int *max); // 0, -1 too long (*max = 1024), -2 not a directory, -3 missing
// A support file opened read-only in binary mode, or -1. The name chosen (the
// explicit one, the variable's value or the default) goes to *usedName when
// the file is opened; for the catalog ("kvxmsgs") the path found is recorded
// in block->msgFilePath.
int envLocate(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
              const char **usedName);

// The same search for a catalog in the user's languages: the chosen name is
// tried with each language suffix first ("kvxmsgs.de_AT", "kvxmsgs.de"), then
// as it is. When a translation opens, *plainFd gets the plain file too (or
// -1), so that numbers the translation lacks can come from it; otherwise
// *plainFd is -1 and the plain file is the result. The path recorded for the
// catalog is always the plain file's.
int envLocateTranslated(SysGlobals *block, const char *var, const char *defaultName, const char *explicitName,
                        const char **usedName, int *plainFd);

// The user's languages, most wanted first: LANGUAGE's colon list, then the
// messages locale (the first of LC_ALL, LC_MESSAGES, LANG that is set), then
// the system's UI language; each "de_AT.UTF-8@euro" as "de_AT" and then "de".
// "C", "POSIX", duplicates and anything but letters, digits, "_" and "-" are
// left out. Returns the count.
constexpr int kEnvLanguageSize = 16;
constexpr int kEnvLanguagesMax = 16;
int envLanguages(char (*out)[kEnvLanguageSize], int max);

// The code page the user reads in, as the conversion map names it:
// KVX_CODEPAGE when set; else the system's ANSI code page where it has one;
// else the codeset of the character locale (LC_ALL, LC_CTYPE, LANG), UTF-8
// when it names none or is "C"/"POSIX". out holds 21 bytes.
void envTargetCodePage(char *out);

void envResetForTests();                           // tests only: snapshot not yet taken

}  // namespace kvx
