// kvxlog catalog header: a typed header from a catalog source. For C++ every
// message gets its number (NS::id::NAME), an output function (NS::NAME, as
// msgn) and a formatting one (NS::text::NAME, as msgp) whose parameters take
// exactly what its directives take; for C, _Generic-checked macros over msgnb.
// Each call carries its message's base text, which stands in when the
// catalog cannot give the message.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "catalog/compiler.h"
#include "catalog/directive.h"
#include "commands.h"
#include "kvxlog_directives.h"
#include "output.h"

namespace kvx::cli {
namespace {

using directives::Arg;

// Turns a catalog source into a C++ or C header in which a wrong argument type fails to compile.
// cmdCatalogHeader checks the command line, reads the whole source and has collect turn each
// message into a Message with its argument types by position. Names are then checked for reserved
// words and duplicates, and one of the two writers appends the header to a string. Both writers
// share one rule: a message marked untyped gets its number but no typed call. The output file is
// written last, after the checks have passed.
const char kUsage[] =
    "usage: kvxlog catalog header SOURCE --namespace NS [--lang c++|c] -o FILE\n"
    "\n"
    "header   write a header with one typed call per message: NS::id::NAME, NS::NAME(args)\n"
    "         (outputs it) and NS::text::NAME(out, args) (formats it) in C++; NS_NAME(args)\n"
    "         and NS_NAME_ID in C (C11). NAME comes from NUMBER:NAME<TAB>TEXT lines, m<NUMBER>\n"
    "         for a message without one\n";

// "m20002", "a1": a letter and a number, appended (a text literal put in
// front of a std::string trips a false -Wrestrict of g++ 12 at -O3).
std::string lettered(char letter, long n) {
  std::string s(1, letter);
  s += std::to_string(n);
  return s;
}

struct Message {
  int number;
  std::string name;
  std::string text;
  std::vector<Arg> args;                 // by position
  bool typed;                            // false: %K/%k, or a hole between positional arguments
  std::vector<std::string> params = {};  // their names: the directive's note (%s<job>), else a1, a2...
};

bool isIdentifier(const std::string &s);
bool reserved(const std::string &n);

// A note that is a free identifier names its parameter; the others are a1, a2...
void nameParameters(std::vector<std::string> *params) {
  std::set<std::string> taken;
  for (size_t i = 0; i < params->size(); ++i) {
    std::string &p = (*params)[i];
    bool usable = isIdentifier(p) && !reserved(p) && p != "out" && !taken.count(p);
    if (!usable) p = lettered('a', static_cast<long>(i + 1));
    while (taken.count(p)) p += '_';
    taken.insert(p);
  }
}

void collect(void *context, const CatMessage &m) {
  auto *list = static_cast<std::vector<Message> *>(context);
  Message msg{m.number,
              m.name ? std::string(m.name, m.nameLength) : lettered('m', m.number),
              std::string(m.text, m.length),
              {},
              true};
  // The arguments, read by the formatter's own walk; %N$x by position.
  int sequential = 0;
  bool numbered = false;
  std::string named;  // the note just read, when it is closed: the parameter's name
  auto note = [&](const char *n, unsigned long len) {
    named = len >= 2 && n[len - 1] == '>' ? std::string(n + 1, len - 2) : "";
  };
  dirWalk(
      msg.text.data(), msg.text.size(),
      [&](const DirParsed &p) {
        Arg a = directives::argOf(p.letter);
        if (a == Arg::expander) msg.typed = false;
        numbered = numbered || p.position;
        size_t at = static_cast<size_t>(p.position ? p.position : ++sequential);
        if (msg.args.size() < at) msg.args.resize(at, Arg::none), msg.params.resize(at);
        if (msg.params[at - 1].empty()) msg.params[at - 1] = named;
        if (msg.args[at - 1] != Arg::none && msg.args[at - 1] != a) msg.typed = false;
        msg.args[at - 1] = a;
        named.clear();
      },
      note);
  for (Arg a : msg.args) msg.typed = msg.typed && a != Arg::none;
  nameParameters(&msg.params);
  if (numbered && sequential) msg.typed = false;  // the formatter feeds such a text nothing
  list->push_back(msg);
}

// The parameter type for one argument. The null of the default case stands for none and expander;
// collect marks messages holding either as untyped and cppHeader skips those first. Keep that
// order, since appending a null pointer to a std::string is undefined. A new Arg value needs a
// case here and in cCheck.
const char *cppType(Arg a) {
  switch (a) {
    case Arg::text: return "const kvx::arg::text &";
    case Arg::int32: return "kvx::arg::int32";
    case Arg::int16: return "kvx::arg::int16";
    case Arg::hex32: return "kvx::arg::hex32";
    case Arg::byte: return "kvx::arg::byte";
    case Arg::file: return "kvx::arg::file";
    case Arg::pointer: return "kvx::arg::pointer";
    case Arg::uint64: return "kvx::arg::uint64";
    case Arg::int64: return "kvx::arg::int64";
    default: return nullptr;
  }
}

// The C counterpart of cppType: the name of the checking macro that cHeader defines at the top of
// its output. hex32 and file share one macro. The null default relies on the same skipping of
// untyped messages.
const char *cCheck(Arg a) {
  switch (a) {
    case Arg::text: return "KVX_C_TEXT";
    case Arg::int32: return "KVX_C_INT32";
    case Arg::int16: return "KVX_C_INT16";
    case Arg::hex32:
    case Arg::file: return "KVX_C_WORD";
    case Arg::byte: return "KVX_C_CHAR";
    case Arg::pointer: return "KVX_C_POINTER";
    case Arg::uint64: return "KVX_C_UINT64";
    case Arg::int64: return "KVX_C_INT64";
    default: return nullptr;
  }
}

// A catalog text inside a comment: nothing in it may end the comment or
// continue its line.
std::string commentText(const std::string &t, bool c) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(t[i]);
    // Control characters, line breaks included, become blanks, which keeps the text on a single
    // comment line.
    if (ch < 0x20 || ch == 0x7F) out += ' ';
    else if (c && t[i] == '*' && i + 1 < t.size() && t[i + 1] == '/') out += "* ";
    else out += t[i];
  }
  return out;
}

// A catalog text as a C and C++ string literal: the base text a call formats
// when the catalog cannot give the message, in ASCII: every other byte as an
// octal escape (three digits, so a digit after one stays a digit), the bytes
// exactly as the catalog has them whatever the compiler takes a source to be
// in; "?" is escaped against trigraphs.
std::string literal(const std::string &t) {
  std::string out = "\"";
  for (unsigned char ch : t) {
    if (ch == '"' || ch == '\\' || ch == '?') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7F) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", ch);
      out += esc;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// Compares against ASCII ranges, so the result does not depend on the locale and bytes of 0x80 and
// above are refused. An empty string or a leading digit is refused too.
bool isIdentifier(const std::string &s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Names a generated header cannot give a message: the language's own words
// and the header's namespaces.
bool reserved(const std::string &n) {
  static const char *const kWords[] = {
      "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
      "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
      "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
      "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
      "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
      "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
      "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
      "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
      "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
      "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
      "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
      "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
      "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
      "xor_eq",      "restrict",  "id",         "text",      "kvx"};
  for (const char *w : kWords)
    if (n == w) return true;
  // Names starting with two underscores, or with an underscore and a capital, belong to the C and
  // C++ implementation. _Foo is refused here, while _foo passes.
  return n.size() > 1 && n[0] == '_' && ((n[1] >= 'A' && n[1] <= 'Z') || n[1] == '_');
}

void cppHeader(const std::vector<Message> &list, const std::string &ns, const char *src, std::string *out) {
  *out += "// Typed calls for the messages of " + std::string(src) +
          ", written by kvxlog catalog header:\n// edit the catalog source and generate again. Each takes exactly "
          "the C++ types\n// its directives take (kvxlog.hpp), so a wrong argument is a compile error.\n"
          "#pragma once\n#include <cstddef>\n\n#include <kvxlog.hpp>\n\nnamespace " +
          ns + " {\n\nnamespace id {\n";
  for (const Message &m : list) *out += "inline constexpr int " + m.name + " = " + std::to_string(m.number) + ";\n";
  *out += "}  // namespace id\n";
  std::string texts;
  for (const Message &m : list) {
    std::string note = "\n// " + std::to_string(m.number) + " \"" + commentText(m.text, false) + "\"\n";
    if (!m.typed) {
      *out += note + "// takes what the display's expander takes, skips a position or mixes positions: call msgn(id::" +
              m.name + ", ...)\n";
      continue;
    }
    std::string params, pass;
    for (size_t i = 0; i < m.args.size(); ++i) {
      const std::string &a = m.params[i];
      params += std::string(i ? ", " : "") + cppType(m.args[i]) + " " + a;
      pass += ", " + a + ".get()";
    }
    *out += note + "inline int " + m.name + "(" + params + ") {\n  return ::msgnb(id::" + m.name + ", " +
            literal(m.text) + pass + ");\n}\n";
    texts += note + "template <std::size_t N>\ninline char *" + m.name + "(char (&out)[N]" +
             (params.empty() ? "" : ", ") + params +
             ") {\n  static_assert(N >= 512, \"a message text takes a char[512] or larger\");\n"
             "  return ::msgpb(id::" +
             m.name + ", " + literal(m.text) + ", out" + pass + ");\n}\n";
  }
  *out += "\nnamespace text {\n" + texts + "\n}  // namespace text\n\n}  // namespace " + ns + "\n";
}

void cHeader(const std::vector<Message> &list, const std::string &ns, const char *src, std::string *out) {
  std::string guard;
  for (char c : ns) guard += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  guard += "_KVXLOG_MESSAGES_H";
  *out += "/* Typed calls for the messages of " + std::string(src) +
          ", written by kvxlog catalog header:\n * edit the catalog source and generate again. Every argument is "
          "checked with\n * _Generic, so a wrong type is a compile error (C11). */\n#ifndef " +
          guard + "\n#define " + guard +
          "\n\n#include <kvxlog.h>\n\n"
          "#ifndef KVX_C_TEXT\n"
          "#define KVX_C_TEXT(x) _Generic((x), char *: (x), const char *: (x))\n"
          "#define KVX_C_INT32(x) _Generic((x), int: (x), short: (x), signed char: (x), char: (x), \\\n"
          "    unsigned short: (x), unsigned char: (x))\n"
          "#define KVX_C_INT16(x) _Generic((x), short: (x), signed char: (x), char: (x), unsigned short: (x), \\\n"
          "    unsigned char: (x))\n"
          "#define KVX_C_WORD(x) _Generic((x), int: (x), unsigned: (x), short: (x), unsigned short: (x), \\\n"
          "    signed char: (x), unsigned char: (x), char: (x))\n"
          "#define KVX_C_CHAR(x) _Generic((x), char: (x), signed char: (x), unsigned char: (x), int: (x))\n"
          "#define KVX_C_POINTER(x) _Generic((x), void *: (x), const void *: (x), char *: (x), const char *: (x))\n"
          "#define KVX_C_UINT64(x) _Generic((x), unsigned long long: (unsigned long long)(x), \\\n"
          "    unsigned long: (unsigned long long)(x))\n"
          "#define KVX_C_INT64(x) _Generic((x), long long: (long long)(x), long: (long long)(x))\n"
          "#endif\n";
  for (const Message &m : list) {
    std::string name = ns + "_" + m.name;
    *out += "\n/* " + std::to_string(m.number) + " \"" + commentText(m.text, true) + "\" */\n#define " + name + "_ID " +
            std::to_string(m.number) + "\n";
    if (!m.typed) {
      *out += "/* takes what the display's expander takes, skips a position or mixes positions: call msgn(" + name +
              "_ID, ...) */\n";
      continue;
    }
    std::string params, pass;
    for (size_t i = 0; i < m.args.size(); ++i) {
      const std::string &a = m.params[i];
      if (i) params += ", ";
      params += a;
      pass += ", " + std::string(cCheck(m.args[i])) + "(" + a + ")";
    }
    *out += "#define " + name + "(" + params + ") msgnb(" + name + "_ID, " + literal(m.text) + pass + ")\n";
  }
  *out += "\n#endif\n";
}

// The source as the header names it: relative to the header's folder, with
// forward slashes, so the same source gives the same header on any machine.
std::string relativeToOutput(const char *src, const char *out) {
  std::error_code e;
  const std::filesystem::path folder = std::filesystem::absolute(out, e).parent_path();
  const std::filesystem::path source = std::filesystem::absolute(src, e);
  if (e) return std::filesystem::path(src).filename().generic_string();
  return source.lexically_proximate(folder).generic_string();
}

// Returns 1 for problems with files or the catalog; the namespace check replaces that with
// kExitBadArguments through a comma expression.
int fail(const char *path, const std::string &reason) {
  std::fprintf(stderr, "kvxlog catalog header: %s: %s\n", path, reason.c_str());
  return 1;
}

}  // namespace

bool catalogHeaderText(const std::string &text, const char *ns, bool c, const char *src, std::string *result,
                       std::string *why) {
  std::vector<Message> list;
  char err[1024] = {};
  if (catListMessages(text.data(), text.size(), collect, &list, err, sizeof err) != 0) {
    *why = err;
    return false;
  }
  std::set<std::string> names;
  for (const Message &m : list) {
    const char *taken = reserved(m.name)               ? " is a keyword or taken by the header; name it otherwise"
                        : !names.insert(m.name).second ? " is another message's (a message without a name is m<NUMBER>)"
                                                       : nullptr;
    if (taken) {
      *why = "message " + std::to_string(m.number) + ": the name " + m.name + taken;
      return false;
    }
  }
  if (c) cHeader(list, ns, src, result);
  else cppHeader(list, ns, src, result);
  return true;
}

int cmdCatalogHeader(int argc, char **argv) {
  const char *src = nullptr, *out = nullptr, *ns = nullptr, *lang = "c++";
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--namespace") && i + 1 < argc) ns = argv[++i];
    else if (!std::strcmp(argv[i], "--lang") && i + 1 < argc) lang = argv[++i];
    else if (isHelp(argv[i])) return std::fputs(kUsage, stdout), 0;
    else if (!src && argv[i][0] != '-') src = argv[i];
    else return std::fputs(kUsage, stderr), kExitBadArguments;
  }
  bool c = !std::strcmp(lang, "c");
  if (!src || !out || !ns || (!c && std::strcmp(lang, "c++") != 0))
    return std::fputs(kUsage, stderr), kExitBadArguments;
  if (!isIdentifier(ns) || reserved(ns))
    return fail(ns, "a namespace is a C identifier that is no keyword"), kExitBadArguments;

  std::string text;
  FILE *f = std::fopen(src, "rb");
  if (!f) return fail(src, std::strerror(errno));
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) return fail(src, "cannot be read");

  std::string result, why;
  const std::string shown = relativeToOutput(src, out);
  if (!catalogHeaderText(text, ns, c, shown.c_str(), &result, &why)) return fail(src, why);
  if (!writeFileSafely(out, result.data(), result.size(), &why)) return fail(out, "cannot be written: " + why);
  return 0;
}

}  // namespace kvx::cli
