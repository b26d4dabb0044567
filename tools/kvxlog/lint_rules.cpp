// kvxlog lint's rules (see lint_rules.h): kvxlog.hpp's own pass over a
// format, run on the types the source gave the arguments.
#include "lint_rules.h"

#include <cstdio>

#include "catalog/compiler.h"

namespace kvx::cli {
namespace {

// Names the directive for the fault text: 'd' reads as "%d" in quotes, while 0 and a newline are
// spelled out so that neither byte lands in the message.
std::string directiveName(char d) {
  if (d == 0) return "the end of the format";
  if (d == '\n') return "a newline";
  return std::string("\"%") + d + "\"";
}

// Runs once for each message catListMessages hands over. emplace leaves a number already in the
// map alone, which is what lets the first source win.
void addMessage(void *context, const CatMessage &m) {
  static_cast<LintCatalog *>(context)->texts.emplace(m.number, std::string(m.text, m.length));
}

}  // namespace

bool lintFormat(const char *format, const std::vector<LintType> &types, LintFault *fault) {
  std::vector<LintType> padded = types;
  padded.push_back({});  // never read: the pass stops at a missing argument
  bool found = false;
  // The count comes from types, not padded, so the extra entry is not taken for an argument. If
  // the pass reports more than one problem, the last one stays in fault.
  detail::scan(format, padded.data(), static_cast<int>(types.size()), [&](detail::Problem p, int a, char d) {
    found = true;
    fault->argument = a;
    fault->text = "argument " + std::to_string(a) + ", " + directiveName(d) + ": " + detail::problemText(p);
  });
  return found;
}

bool lintAddCatalog(const char *path, LintCatalog *catalog, std::string *why) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return *why = "cannot be read", false;
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  char err[512] = {};
  if (catListMessages(text.data(), text.size(), addMessage, catalog, err, sizeof err) != 0) return *why = err, false;
  // Counted only once the whole source is accepted; lintNumber goes by this count, not by texts,
  // to tell whether a catalog was given.
  ++catalog->sources;
  return true;
}

bool lintNumber(const LintCatalog &catalog, long number, const std::vector<LintType> &types, LintFault *fault) {
  if (catalog.sources == 0) return false;
  auto it = catalog.texts.find(static_cast<int>(number));
  if (it == catalog.texts.end()) {
    *fault = {0, "message " + std::to_string(number) + " is in none of the catalogs given"};
    return true;
  }
  const std::string &text = it->second;
  for (size_t i = 0; i + 1 < text.size(); ++i) {  // a display's expander takes what it takes
    if (text[i] != '%') continue;
    if (text[i + 1] == 'K' || text[i + 1] == 'k') return false;
    // Steps over the second sign of "%%", so the K of "%%K" is plain text and not a directive.
    i += text[i + 1] == '%';
  }
  if (!lintFormat(text.c_str(), types, fault)) return false;
  fault->text = "message " + std::to_string(number) + " \"" + text + "\": " + fault->text;
  return true;
}

}  // namespace kvx::cli
