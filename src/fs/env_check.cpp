// The operator's settings checked once at start-up: a value a setting does
// not know, and a KVX_ name that is a likely misspelling of a known one, are
// each told in one line on standard error, with what would be accepted.
// Nothing is changed: each reader still falls back to its default.
#include "fs/env.h"

#include <cstring>

#include "diag/diag.h"
#include "fs/fs_state.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {
namespace {

// The words each choice-valued setting takes, in any case as its reader.
struct Choice {
  EnvVar var;
  const char *words[5];
};
constexpr Choice kChoices[] = {
    {kEnvKvxLevel, {"none", "brief", "normal", "full"}},
    {kEnvKvxConsole, {"stdout", "stderr", "split", "off"}},
    {kEnvKvxColor, {"auto", "always", "never"}},
    {kEnvDiagnostics, {"console", "stderr", "off"}},
    {kEnvSyslogFormat, {"local", "rfc5424"}},
    {kEnvFileFormat, {"local", "json"}},
};

bool accepts(const Choice &c, const char *v) {
  for (const char *w : c.words)
    if (w && txtCompareNoCase(v, w) == 0) return true;
  return false;
}

void tellValue(const Choice &c, const char *v) {
  char list[80] = "";
  for (const char *w : c.words) {
    if (!w) break;
    if (*list) std::strncat(list, ", ", sizeof list - std::strlen(list) - 1);
    std::strncat(list, w, sizeof list - std::strlen(list) - 1);
  }
  diagWords("%s=\"%s\" is not a value it takes (%s); it has its default", envVarName(c.var), v, list);
}

// Edits from a to b: insertions, deletions, replacements and swaps of two
// neighbours; names are short, so the table stays small.
int distance(const char *a, int na, const char *b) {
  constexpr int kMax = 40;
  int nb = static_cast<int>(std::strlen(b));
  if (na >= kMax || nb >= kMax) return kMax;
  int d[kMax + 1][kMax + 1];
  for (int i = 0; i <= na; ++i) d[i][0] = i;
  for (int j = 0; j <= nb; ++j) d[0][j] = j;
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= nb; ++j) {
      int best = d[i - 1][j - 1] + (a[i - 1] != b[j - 1]);
      if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
      if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && d[i - 2][j - 2] + 1 < best)
        best = d[i - 2][j - 2] + 1;
      d[i][j] = best;
    }
  return d[na][nb];
}

// A KVX_ name of the environment that is none of ours. Only a near miss is
// told: a name far from every known one belongs to someone else (a build's
// or a test harness's own variables).
void checkName(const char *entry) {
  const char *eq = std::strchr(entry, '=');
  int n = static_cast<int>(eq ? eq - entry : std::strlen(entry));
  char name[40];
  if (n < 4 || n >= static_cast<int>(sizeof name)) return;
  for (int i = 0; i < n; ++i)
    name[i] = entry[i] >= 'a' && entry[i] <= 'z' ? static_cast<char>(entry[i] - 32) : entry[i];
  name[n] = 0;
  entry = name;  // Windows names are in any case
  if (std::strncmp(entry, "KVX_", 4) != 0) return;
  const char *closest = nullptr;
  int best = 3;  // at most two edits away
  for (const EnvVarInfo &v : kEnvVarInfo) {
    if (static_cast<int>(std::strlen(v.name)) == n && std::strncmp(entry, v.name, n) == 0) return;
    int d = distance(entry, n, v.name);
    if (d < best) best = d, closest = v.name;
  }
  if (closest) diagWords("%.*s is no setting of this library; did you mean %s?", n, entry, closest);
}

}  // namespace

void envCheckSettings() {
  for (const Choice &c : kChoices) {
    const char *v = envVar(c.var);
    if (v && *v && !accepts(c, v)) tellValue(c, v);
  }
  // The snapshot once taken, else a look at the block that leaves it to be
  // taken when it is first needed.
  const char *block = g_fs.env.snapshotPending ? osEnvBlock() : g_fs.env.snapshot;
  for (const char *e = block; e && *e; e += std::strlen(e) + 1) checkName(e);
}

}  // namespace kvx
