// kvxlog catalog journal: a journal message catalog from a catalog source and
// its translations, so that journalctl -x explains each event. An entry per
// message and language: its MESSAGE_ID (the one the event carries), a subject
// made from the text with @FIELD@ for each named argument, and the
// explanation the source gives in "#|" lines after the message's line.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalog/compiler.h"
#include "cc/cc.h"
#include "cc/cc_names.h"
#include "commands.h"
#include "evt/message_id.h"
#include "evt/sink_wire.h"
#include "kvxlog_directives.h"
#include "msg/fields.h"
#include "output.h"

namespace kvx::cli {
namespace {

const char kUsage[] =
    "usage: kvxlog catalog journal SOURCE [TRANSLATION...] -o FILE.catalog\n"
    "\n"
    "journal  write a journal message catalog (what journalctl --update-catalog reads):\n"
    "         one entry per message with its MESSAGE_ID, the text as the subject with\n"
    "         @FIELD@ for each named argument (%s<job> -> @JOB@), and the explanation of\n"
    "         the \"#|\" lines after the message (\"#|Defined-By: ...\" and\n"
    "         \"#|Documentation: ...\" as headers); a TRANSLATION named NAME.LANG.txt gives\n"
    "         the entries of LANG\n";

constexpr size_t kSourceMax = 32767u * 512u;

struct Explained {
  std::string definedBy, documentation, body;
};

struct Entry {
  int number;
  std::string text;
};

// A file name's part up to its first "." (the base) and, after it, the next
// part (a translation's language).
std::string fileName(const char *path) {
  const char *file = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') file = p + 1;
  return file;
}
std::string basePart(const char *path) {
  std::string f = fileName(path);
  return f.substr(0, f.find('.'));
}
std::string languagePart(const char *path) {
  std::string f = fileName(path);
  size_t a = f.find('.');
  if (a == std::string::npos) return "";
  size_t b = f.find('.', a + 1);
  return f.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// The "#|" lines of a source, by the message whose line they follow.
std::map<int, Explained> explanations(const std::string &src) {
  std::map<int, Explained> out;
  int current = 0;
  for (size_t at = 0; at < src.size();) {
    size_t end = src.find_first_of("\r\n", at);
    if (end == std::string::npos) end = src.size();
    std::string line = src.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      current = std::atoi(line.c_str());
      continue;
    }
    if (line.compare(0, 2, "#|") != 0 || current == 0) continue;
    std::string body = line.substr(2);
    Explained &e = out[current];
    if (body.compare(0, 12, "Defined-By: ") == 0) e.definedBy = body.substr(12);
    else if (body.compare(0, 15, "Documentation: ") == 0) e.documentation = body.substr(15);
    else e.body += (body.size() && body[0] == ' ' ? body.substr(1) : body) + "\n";
  }
  return out;
}

// The text as a subject: each named argument @NAME@ as the journal names
// the field, any other argument "...", the directives that only set flags
// left out, line breaks and tabs as spaces.
std::string subject(const std::string &t) {
  std::string out;
  for (size_t i = 0; i < t.size();) {
    char c = t[i++];
    if (c != '%') {
      out += c == '\t' || c == '\n' ? ' ' : c;
      continue;
    }
    directives::Parsed p = directives::parse(t.data() + i, t.size() - i);
    if (!p.letter) {
      out += '%';
      break;
    }
    i += static_cast<size_t>(p.length);
    if (p.letter == '%' || !directives::isDirective(p.letter)) {
      out += '%';
      if (p.letter != '%') out.append(t, i - static_cast<size_t>(p.length), static_cast<size_t>(p.length));
      continue;
    }
    size_t note = directives::noteLength(t.data() + i, t.size() - i);
    std::string name = note >= 2 ? t.substr(i + 1, note - 2) : "";
    i += note;
    if (p.letter == 'r' || p.letter == 'T') out += ' ';
    if (directives::argOf(p.letter) == directives::Arg::none) continue;
    if (dirIsFieldName(name.data(), name.size())) {
      char field[65];
      evtWireFieldName({name.data(), static_cast<uint16_t>(name.size()), "", 0, false, false}, field);
      out.append(1, '@').append(field).append(1, '@');
    } else {
      out += "...";
    }
  }
  return out;
}

// The source's texts in UTF-8, as the journal's catalog must hold them.
std::string inUtf8(const std::string &text, Conversion *toUtf8) {
  EvtWireBuf b;
  evtWireInit(&b);
  evtWireText(&b, text.data(), text.size(), false, true, toUtf8);
  std::string out(b.data, b.len);
  evtWireFree(&b);
  return out;
}

Conversion *conversionFrom(const char *codePage) {
  char canon[kCcNameSize];
  if (!*codePage || !ccCanonicalName(codePage, canon) || !std::strcmp(canon, "UTF-8")) return nullptr;
  Conversion *h = nullptr;
  if (ccOpenBuiltin(canon, "UTF-8", &h)) return h;
  return ccOpenConversion(canon, "UTF-8", kCcOpenQuiet, &h) == 0 ? h : nullptr;
}

bool readSource(const char *path, std::string *out) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while (out->size() <= kSourceMax && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f) && out->size() <= kSourceMax;
  std::fclose(f);
  return ok;
}

void collect(void *context, const CatMessage &m) {
  static_cast<std::vector<Entry> *>(context)->push_back({m.number, std::string(m.text, m.length)});
}

// One source's entries, in its language ("" for the base: every locale).
bool entriesOf(const char *path, const std::string &base, const std::string &language,
               const std::map<int, Explained> *baseExplained, std::string *out) {
  std::string src;
  if (!readSource(path, &src)) {
    std::fprintf(stderr, "kvxlog catalog journal: %s: cannot be read\n", path);
    return false;
  }
  char err[512];
  std::vector<Entry> entries;
  CatSourceInfo info;
  if (catSourceInfo(src.data(), src.size(), &info, err, sizeof err) != 0 ||
      catListMessages(src.data(), src.size(), collect, &entries, err, sizeof err) != 0) {
    std::fprintf(stderr, "kvxlog catalog journal: %s: %s\n", path, err);
    return false;
  }
  Conversion *toUtf8 = conversionFrom(info.codePage);
  std::map<int, Explained> explained = explanations(src);
  for (const Entry &e : entries) {
    char id[kEvtMessageIdSize];
    evtMessageId(base.c_str(), e.number, id);
    Explained x = explained.count(e.number) ? explained[e.number] : Explained{};
    if (baseExplained && baseExplained->count(e.number)) {  // a translation keeps the base's headers
      const Explained &b = baseExplained->at(e.number);
      if (x.definedBy.empty()) x.definedBy = b.definedBy;
      if (x.documentation.empty()) x.documentation = b.documentation;
    }
    // Appended piece by piece: a literal put in front of a std::string trips
    // a false -Wrestrict of g++ 12 at -O3.
    out->append("-- ").append(id);
    if (!language.empty()) out->append(" ").append(language);
    out->append("\nSubject: ").append(inUtf8(subject(e.text), toUtf8)).append("\n");
    if (!x.definedBy.empty()) out->append("Defined-By: ").append(inUtf8(x.definedBy, toUtf8)).append("\n");
    if (!x.documentation.empty()) out->append("Documentation: ").append(inUtf8(x.documentation, toUtf8)).append("\n");
    *out += "\n";
    if (!x.body.empty()) *out += inUtf8(x.body, toUtf8) + "\n";
  }
  return true;
}

}  // namespace

int cmdCatalogJournal(int argc, char **argv) {
  std::vector<const char *> sources;
  const char *outPath = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (isHelp(argv[i])) return std::fputs(kUsage, stdout), 0;
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) outPath = argv[++i];
    else if (argv[i][0] != '-') sources.push_back(argv[i]);
    else return std::fputs(kUsage, stderr), kExitBadArguments;
  }
  if (sources.empty() || !outPath) return std::fputs(kUsage, stderr), kExitBadArguments;
  const std::string base = basePart(sources[0]);
  std::string out;
  if (!entriesOf(sources[0], base, "", nullptr, &out)) return 1;
  std::string baseSrc;
  readSource(sources[0], &baseSrc);
  const std::map<int, Explained> baseExplained = explanations(baseSrc);
  for (size_t i = 1; i < sources.size(); ++i) {
    std::string language = languagePart(sources[i]);
    if (language.empty() || language == "txt") {
      std::fprintf(stderr, "kvxlog catalog journal: %s: a translation is named NAME.LANG.txt (bk.de.txt)\n",
                   sources[i]);
      return kExitBadArguments;
    }
    if (!entriesOf(sources[i], base, language, &baseExplained, &out)) return 1;
  }
  std::string why;
  if (!writeFileSafely(outPath, out.data(), out.size(), &why)) {
    std::fprintf(stderr, "kvxlog catalog journal: %s: %s\n", outPath, why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kvx::cli
