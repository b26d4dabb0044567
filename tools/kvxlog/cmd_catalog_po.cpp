// kvxlog catalog po: a catalog source and its translation as a translators'
// PO file, and a PO file back as a translation source. One entry per message:
// its number as msgctxt, the base text as msgid, the translation as msgstr,
// its name and argument notes as extracted comments, and the kvxlog-format
// flag (a language gettext does not know, so its tools check the rest). Texts
// are UTF-8 in the PO file whatever page the sources name. On import a fuzzy
// or obsolete entry stays untranslated; one whose arguments are not its base
// text's, a plural entry or a text a source line cannot hold is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/compiler.h"
#include "catalog/signature.h"
#include "cc/cc_names.h"
#include "commands.h"
#include "output.h"

namespace kvx::cli {
namespace {

// Converts in both directions through lists held in memory, and writes the output as the last
// step, once the input has been read and checked. Export loads the base and an optional
// translation into Text lists with readSource, pairs them by message number through find, and
// builds the PO text with quoted. Import goes the other way: parsePo splits the file into Entry
// records, and importPo filters them, checks them and builds source lines. quoted and unquote are
// the two ends of one string encoding, so a change to the escapes of one has to be matched in the
// other.
const char kUsage[] =
    "usage: kvxlog catalog po export BASE [TRANSLATION] [--language LL] -o FILE.po\n"
    "       kvxlog catalog po import FILE.po -o TRANSLATION\n"
    "\n"
    "export  one PO entry per message of BASE: msgctxt its number, msgid its text, msgstr\n"
    "        the TRANSLATION's text (empty without one: a .pot), its name and argument\n"
    "        notes as comments; numbers only TRANSLATION has are obsolete entries. The\n"
    "        language is LL, else the one TRANSLATION's name ends in (app.de.txt: de)\n"
    "import  the translated entries back as a translation source (UTF-8); fuzzy and\n"
    "        obsolete entries stay untranslated\n";

// A message as own copies of its strings. The number is the key that pairs a base text with its
// translation; name is empty when the message has none.
struct Text {
  int number;
  std::string name, text;
};

int fail(const char *path, const std::string &why) {
  std::fprintf(stderr, "kvxlog catalog po: %s: %s\n", path, why.c_str());
  return 1;
}

bool readAll(const char *path, std::string *out) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  // fread returns 0 at the end of the file and on an error alike, so ferror decides after the
  // loop. The binary mode keeps "\r\n" as it is; parsePo drops the "\r" itself.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Callback for catListMessages; context is the vector to fill. Name and text are copied by their
// lengths, so neither has to end in a null character.
void addText(void *context, const CatMessage &m) {
  static_cast<std::vector<Text> *>(context)->push_back(
      {m.number, m.name ? std::string(m.name, m.nameLength) : "", std::string(m.text, m.length)});
}

// A source's messages with their texts in UTF-8; false with the reason in *why.
bool readSource(const char *path, std::vector<Text> *out, std::string *why) {
  std::string src;
  if (!readAll(path, &src)) return *why = "cannot be read", false;
  char err[1024] = {};
  CatSourceInfo info;
  if (catSourceInfo(src.data(), src.size(), &info, err, sizeof err) != 0 ||
      catListMessages(src.data(), src.size(), addText, out, err, sizeof err) != 0)
    return *why = err, false;
  char canon[kCcNameSize];
  // Without a named code page, or with UTF-8, the texts stay as they were read. The comparison
  // uses the canonical name, not the spelling in the source.
  if (!info.codePage[0] || !ccCanonicalName(info.codePage, canon) || !std::strcmp(canon, "UTF-8")) return true;
  for (Text &t : *out)
    if (!convertText(canon, "UTF-8", &t.text))
      return *why = std::string("no conversion from ") + canon + " to UTF-8", false;
  return true;
}

// A PO string: quoted, with C's escapes.
std::string quoted(const std::string &s) {
  std::string q = "\"";
  // The text a"b followed by a tab becomes "a\"b\t", quotes included. A newline is written as the
  // two characters \n, so the result stays on one line.
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\', q += c;
    else if (c == '\t') q += "\\t";
    else if (c == '\n') q += "\\n";
    else q += c;
  }
  return q + "\"";
}

// The notes of a text's directives ("%s<job>"), for the translator.
std::string notesOf(const std::string &t) {
  std::string notes;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '%') continue;
    // The "<" must come within five characters of the "%", which leaves room for up to four
    // characters of flags, width and letter. In "%s<job>" the "%" is at 0, "<" at 2 and ">" at 6,
    // so seven characters are copied; a "<" further on is taken as ordinary text.
    size_t open = t.find('<', i + 1), close = open == std::string::npos ? open : t.find('>', open);
    if (open == std::string::npos || close == std::string::npos || open > i + 5) continue;
    if (!notes.empty()) notes += ' ';
    notes.append(t, i, close + 1 - i);
    // Continues behind the note, so a "%" inside the angle brackets starts no directive of its
    // own.
    i = close;
  }
  return notes;
}

// The language a translation's file name ends in: app.de.txt, app.pt_BR.
std::string languageOf(const std::string &path) {
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // leaf.
  std::string leaf = path.substr(path.find_last_of("/\\") + 1);
  // ".txt" goes first so that the last dot is the one before the language: app.de.txt becomes
  // app.de and gives "de", while app.txt becomes app and gives "".
  if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".txt") == 0) leaf.resize(leaf.size() - 4);
  size_t dot = leaf.rfind('.');
  return dot == std::string::npos ? "" : leaf.substr(dot + 1);
}

// The first entry with the number wins. The pointer refers into the list and holds only while the
// list is not changed.
const Text *find(const std::vector<Text> &list, int number) {
  for (const Text &t : list)
    if (t.number == number) return &t;
  return nullptr;
}

int exportPo(int argc, char **argv) {
  const char *base = nullptr, *translation = nullptr, *out = nullptr, *language = nullptr;
  for (int i = 0; i < argc; ++i) {
    // An option that stands last without its value fails this test, and its leading "-" keeps it
    // from being taken for a path, so it ends in the usage text.
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--language") && i + 1 < argc) language = argv[++i];
    else if (argv[i][0] != '-' && !base) base = argv[i];
    else if (argv[i][0] != '-' && !translation) translation = argv[i];
    else return std::fputs(kUsage, stderr), kExitBadArguments;
  }
  if (!base || !out) return std::fputs(kUsage, stderr), kExitBadArguments;
  std::vector<Text> texts, translated;
  std::string why;
  if (!readSource(base, &texts, &why)) return fail(base, why);
  if (translation && !readSource(translation, &translated, &why)) return fail(translation, why);
  std::string lang = language ? language : translation ? languageOf(translation) : "";
  std::string project = std::string(base).substr(std::string(base).find_last_of("/\\") + 1);
  // The header is the entry with an empty msgid and no msgctxt, which is how importPo recognises
  // it. Each field has two line ends: the one inside quoted becomes the escape \n that ends the
  // field, the one outside ends the line of the file.
  std::string po = "# Messages of " + project + (translation ? " and their translation" : "") +
                   ", written by kvxlog catalog po export.\n"
                   "msgid \"\"\nmsgstr \"\"\n" +
                   quoted("Project-Id-Version: " + project + "\n") + "\n" + quoted("PO-Revision-Date: \n") + "\n" +
                   quoted("Last-Translator: \n") + "\n" + quoted("Language-Team: \n") + "\n" +
                   quoted("Language: " + lang + "\n") + "\n" + quoted("MIME-Version: 1.0\n") + "\n" +
                   quoted("Content-Type: text/plain; charset=UTF-8\n") + "\n" +
                   quoted("Content-Transfer-Encoding: 8bit\n") + "\n";
  for (const Text &t : texts) {
    po += "\n";
    if (!t.name.empty()) po += "#. " + t.name + "\n";
    if (std::string notes = notesOf(t.text); !notes.empty()) po += "#. " + notes + "\n";
    // A message the translation lacks gets an empty msgstr, which import reads as untranslated.
    const Text *tr = find(translated, t.number);
    po += "#, kvxlog-format\nmsgctxt " + quoted(std::to_string(t.number)) + "\nmsgid " + quoted(t.text) + "\nmsgstr " +
          quoted(tr ? tr->text : "") + "\n";
  }
  // There is no base text to show here, so msgid is empty. The msgctxt keeps such an entry from
  // looking like the header on import.
  for (const Text &t : translated)  // the base has no such message any more
    if (!find(texts, t.number))
      po += "\n#~ msgctxt " + quoted(std::to_string(t.number)) + "\n#~ msgid \"\"\n#~ msgstr " + quoted(t.text) + "\n";
  if (!writeFileSafely(out, po.data(), po.size(), &why)) return fail(out, "cannot be written: " + why);
  return 0;
}

// One entry of a PO file as read.
struct Entry {
  // The line of the entry's first keyword, for messages; comments before it do not count.
  int line = 0;
  // any is set by the first keyword. fuzzy can be set earlier, since the flag comment stands above
  // the keywords.
  bool fuzzy = false, obsolete = false, plural = false, any = false;
  std::string context, id, str;
  // Tells an empty msgctxt from an absent one, which the header test needs.
  bool hasContext = false;
};

// The string of a quoted PO line ("..."), its escapes read; false when it is none.
bool unquote(const std::string &s, std::string *out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  // Appends to *out without clearing it, so continuation lines add up to one string. An escape
  // other than n, t or r gives the character itself, which covers \" and \\.
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    char c = s[++i];
    *out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return true;
}

// The entries of a PO file; false with the line at fault in *why. An entry
// ends where the next one's comments, msgctxt or msgid follow its msgstr.
bool parsePo(const std::string &po, std::vector<Entry> *entries, std::string *why) {
  Entry e;
  std::string *target = nullptr;  // where a continued string goes
  bool afterStr = false;
  int line = 0;
  // Stores the entry if it had a keyword and resets the state; comments alone make no entry.
  auto finish = [&] {
    if (e.any) entries->push_back(e);
    e = Entry{};
    target = nullptr;
    afterStr = false;
  };
  auto bad = [&](const std::string &what) { return *why = "line " + std::to_string(line) + ": " + what, false; };
  for (size_t start = 0; start < po.size();) {
    size_t end = po.find('\n', start);
    if (end == std::string::npos) end = po.size();
    std::string l = po.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const bool obsolete = l.compare(0, 2, "#~") == 0;
    // Without its "#~ " an obsolete line is parsed like a live one, and the entry is marked
    // further down.
    if (obsolete) l = l.substr(l.size() > 2 && l[2] == ' ' ? 3 : 2);
    if (l.empty()) continue;
    if (l[0] == '#' || l[0] == '"') {
      if (l[0] == '"') {
        if (!target || !unquote(l, target)) return bad("a string that continues no field");
        continue;
      }
      // Must come before the flag is read: a "#, fuzzy" after a msgstr belongs to the next entry.
      // Further comments find afterStr false and leave the flag in place.
      if (afterStr) finish();
      if (l.compare(0, 2, "#,") == 0 && l.find("fuzzy") != std::string::npos) e.fuzzy = true;
      continue;
    }
    const size_t space = l.find(' ');
    const std::string key = l.substr(0, space), value = space == std::string::npos ? "" : l.substr(space + 1);
    const bool str = key == "msgstr" || key.compare(0, 7, "msgstr[") == 0;
    // Several msgstr[n] lines in a row stay in one entry, because another msgstr does not end it.
    if (afterStr && !str) finish();
    if (!e.any) e.line = line;
    e.any = true;
    e.obsolete = e.obsolete || obsolete;
    std::string ignored;
    target = key == "msgctxt" ? &e.context : key == "msgid" ? &e.id : key == "msgstr" ? &e.str : &ignored;
    if (key == "msgctxt") e.hasContext = true;
    else if (key == "msgid_plural" || key.compare(0, 7, "msgstr[") == 0) e.plural = true;
    else if (key != "msgid" && key != "msgstr") return bad("unknown keyword " + key);
    target->clear();
    if (!unquote(value, target)) return bad(key + " takes a quoted string");
    // ignored lives for this pass of the loop only, so target must not keep pointing to it.
    if (target == &ignored) target = nullptr;
    afterStr = afterStr || str;
  }
  finish();
  return true;
}

int importPo(int argc, char **argv) {
  const char *in = nullptr, *out = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] != '-' && !in) in = argv[i];
    else return std::fputs(kUsage, stderr), kExitBadArguments;
  }
  if (!in || !out) return std::fputs(kUsage, stderr), kExitBadArguments;
  std::string po, why;
  if (!readAll(in, &po)) return fail(in, "cannot be read");
  std::vector<Entry> entries;
  if (!parsePo(po, &entries, &why)) return fail(in, why);
  std::string src = "# Translated in " + std::string(in).substr(std::string(in).find_last_of("/\\") + 1) +
                    ", written by kvxlog catalog po import.\ncodepage\tUTF-8\n";
  int problems = 0;
  // Reports and counts without stopping, so one run shows the problems of all entries; a single
  // one is enough to keep the output from being written.
  auto refuse = [&](const Entry &e, const std::string &what) {
    std::fprintf(stderr, "kvxlog catalog po: %s: line %d: %s\n", in, e.line, what.c_str());
    ++problems;
  };
  for (const Entry &e : entries) {
    if (!e.hasContext && e.id.empty()) {  // the header
      if (e.str.find("charset=") != std::string::npos && e.str.find("charset=UTF-8") == std::string::npos &&
          e.str.find("charset=CHARSET") == std::string::npos)
        refuse(e, "the file's charset is not UTF-8; convert it (msgconv --to-code=UTF-8) first");
      continue;
    }
    // Comes before the checks below, so a fuzzy or obsolete entry is skipped even where a live one
    // would be refused.
    if (e.obsolete || e.fuzzy) continue;
    if (e.plural) {
      refuse(e, "a plural entry (msgid_plural): a catalog message has one text, with no plural forms");
      continue;
    }
    char *end = nullptr;
    long number = std::strtol(e.context.c_str(), &end, 10);
    // *end rejects trailing characters: "12a" stops at the "a". An entry with a msgid but no
    // msgctxt is refused here too, even if untranslated.
    if (e.context.empty() || *end || number < 1 || number > kCatMaxNumber) {
      refuse(e, "msgctxt \"" + e.context + "\" is no message number (1 to 32767)");
      continue;
    }
    if (e.str.empty()) continue;  // untranslated
    if (e.str.find_first_of("\r\n") != std::string::npos) {
      refuse(e, "message " + e.context + ": a line break cannot stand in a catalog text: write %r");
      continue;
    }
    char want[kCatSignatureMax], got[kCatSignatureMax];
    // The base text is the msgid in the PO file itself; the base source is not read on import. A
    // negative result is a problem code, which catSignatureProblem turns into words for the
    // translation.
    int w = catArgSignature(e.id.data(), e.id.size(), want), g = catArgSignature(e.str.data(), e.str.size(), got);
    if (w < 0 || g < 0 || std::strcmp(want, got) != 0) {
      refuse(e, "message " + e.context + " takes the arguments \"" + got + "\" where its base text takes \"" + want +
                    "\"" + (g < 0 ? std::string(": ") + catSignatureProblem(g) : ""));
      continue;
    }
    src += e.context + "\t" + e.str + "\n";
  }
  if (problems) return 1;
  if (!writeFileSafely(out, src.data(), src.size(), &why)) return fail(out, "cannot be written: " + why);
  return 0;
}

}  // namespace

int cmdCatalogPo(int argc, char **argv) {
  // Help is recognised as the first argument only. The subcommands get the arguments after their
  // own word, so their loops start at 0.
  if (argc >= 1 && isHelp(argv[0])) return std::fputs(kUsage, stdout), 0;
  if (argc >= 1 && !std::strcmp(argv[0], "export")) return exportPo(argc - 1, argv + 1);
  if (argc >= 1 && !std::strcmp(argv[0], "import")) return importPo(argc - 1, argv + 1);
  return std::fputs(kUsage, stderr), kExitBadArguments;
}

}  // namespace kvx::cli
