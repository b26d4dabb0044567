// kvxlog lint: C and C++ callers of msgd, msgt, msgb, msgp and msgn read with
// their real types through libclang. Each call's literal format is held to
// its arguments as kvxlog.hpp holds a kvx:: call's (lint_rules.h), and each
// constant catalog number to the texts of the catalog sources given. Faults
// are told in the compilers' form, FILE:LINE:COL: error: ..., so editors and
// CI read them; the exit status is 1 when there was one.
#include <clang-c/CXCompilationDatabase.h>
#include <clang-c/Index.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "lint_rules.h"

namespace kvx::cli {
namespace {

const char kUsage[] =
    "usage: kvxlog lint [--catalog SOURCE]... [-p BUILD_DIR] FILE... [-- COMPILER-FLAGS]\n"
    "\n"
    "Checks every call of msgd, msgt, msgb, msgp and msgn in each C or C++ FILE: a\n"
    "literal format against its arguments (their count, kinds and integer widths, and\n"
    "printf's spellings, which print literally), a constant catalog number against the\n"
    "catalog SOURCEs (a number they lack, its text's arguments). The flags come from\n"
    "BUILD_DIR/compile_commands.json, else from after '--'. kvx:: calls are checked by\n"
    "the compiler itself. Exit status: 0 no fault, 1 a fault, 2 bad arguments.\n";

std::string text(CXString s) {
  const char *c = clang_getCString(s);
  std::string r = c ? c : "";
  clang_disposeString(s);
  return r;
}

// The expression under the conversions the call added (promotion, decay).
CXCursor written(CXCursor c) {
  while (clang_getCursorKind(c) == CXCursor_UnexposedExpr) {
    std::vector<CXCursor> kids;
    clang_visitChildren(
        c,
        [](CXCursor k, CXCursor, CXClientData d) {
          static_cast<std::vector<CXCursor> *>(d)->push_back(k);
          return CXChildVisit_Continue;
        },
        &kids);
    if (kids.size() != 1) break;
    c = kids[0];
  }
  return c;
}

bool isCharKind(CXTypeKind k) { return k == CXType_Char_S || k == CXType_Char_U; }

// What an argument's type is, as far as the directives care (kvxlog.hpp's
// reading of a C++ type); an enumeration is a signed integer of its size, as
// its constants are.
LintType typeOf(CXCursor arg) {
  CXCursor e = written(arg);
  if (clang_getCursorKind(e) == CXCursor_CharacterLiteral) return {detail::Type::character, 1, false};
  CXType t = clang_getCanonicalType(clang_getCursorType(e));
  auto size = static_cast<unsigned char>(clang_Type_getSizeOf(t) > 0 ? clang_Type_getSizeOf(t) : 0);
  if (t.kind == CXType_Enum) return {detail::Type::integer, size, true};  // its constants are ints
  switch (t.kind) {
    case CXType_Bool: return {detail::Type::boolean, 1, false};
    case CXType_Char_S:
    case CXType_Char_U: return {detail::Type::character, 1, false};
    case CXType_SChar:
    case CXType_Short:
    case CXType_Int:
    case CXType_Long:
    case CXType_LongLong:
    case CXType_Int128:
    case CXType_WChar: return {detail::Type::integer, size, true};
    case CXType_UChar:
    case CXType_UShort:
    case CXType_UInt:
    case CXType_ULong:
    case CXType_ULongLong:
    case CXType_UInt128:
    case CXType_Char16:
    case CXType_Char32: return {detail::Type::integer, size, false};
    case CXType_Float:
    case CXType_Double:
    case CXType_LongDouble:
    case CXType_Half:
    case CXType_Float16:
    case CXType_Float128: return {detail::Type::floating, size, true};
    case CXType_NullPtr: return {detail::Type::null, size, false};
    case CXType_Pointer: {
      CXType to = clang_getCanonicalType(clang_getPointeeType(t));
      return {isCharKind(to.kind) ? detail::Type::text : detail::Type::pointer, size, false};
    }
    case CXType_ConstantArray:
    case CXType_IncompleteArray: {
      CXType of = clang_getCanonicalType(clang_getArrayElementType(t));
      return {isCharKind(of.kind) ? detail::Type::text : detail::Type::pointer, sizeof(void *), false};
    }
    default: return {detail::Type::other, size, false};
  }
}

// A C string literal's characters, its escapes read (u8 and no prefix only).
bool unescape(const std::string &token, std::string *out) {
  size_t i = token.compare(0, 2, "u8") == 0 ? 2 : 0;
  if (token.size() < i + 2 || token[i] != '"' || token.back() != '"') return false;
  const std::string body = token.substr(i + 1, token.size() - i - 2);
  for (size_t k = 0; k < body.size(); ++k) {
    if (body[k] != '\\' || k + 1 == body.size()) {
      *out += body[k];
      continue;
    }
    const char c = body[++k];
    static const char kFrom[] = "abfnrtv", kTo[] = "\a\b\f\n\r\t\v";
    if (const char *at = std::strchr(kFrom, c); at && c) {
      *out += kTo[at - kFrom];
    } else if (c == 'x' || (c >= '0' && c <= '7')) {
      const bool hex = c == 'x';
      int v = 0, digits = 0;
      for (k += hex; k < body.size() && (hex ? std::isxdigit(static_cast<unsigned char>(body[k])) != 0
                                             : body[k] >= '0' && body[k] <= '7' && digits < 3);
           ++k, ++digits)
        v = v * (hex ? 16 : 8) +
            (std::isdigit(static_cast<unsigned char>(body[k])) ? body[k] - '0' : (body[k] | 0x20) - 'a' + 10);
      --k;
      *out += static_cast<char>(v);
    } else {
      *out += c;  // \\ \" \' \?
    }
  }
  return true;
}

// The text of a literal format as the program holds it: its string literal
// tokens, joined; false for anything else (a format known at run time).
bool literalText(CXCursor arg, std::string *out) {
  CXCursor e = written(arg);
  if (clang_getCursorKind(e) != CXCursor_StringLiteral) return false;
  CXTranslationUnit unit = clang_Cursor_getTranslationUnit(e);
  CXToken *tokens = nullptr;
  unsigned n = 0;
  clang_tokenize(unit, clang_getCursorExtent(e), &tokens, &n);
  bool ok = n > 0;
  for (unsigned i = 0; i < n && ok; ++i)
    ok = clang_getTokenKind(tokens[i]) == CXToken_Literal &&
         unescape(text(clang_getTokenSpelling(unit, tokens[i])), out);
  clang_disposeTokens(unit, tokens, n);
  return ok;
}
bool constantNumber(CXCursor arg, long *out) {
  CXEvalResult r = clang_Cursor_Evaluate(arg);
  bool ok = r && clang_EvalResult_getKind(r) == CXEval_Int;
  if (ok) *out = static_cast<long>(clang_EvalResult_getAsLongLong(r));
  if (r) clang_EvalResult_dispose(r);
  return ok;
}

struct Run {
  const LintCatalog *catalog;
  int faults;
};

void tell(Run *run, CXCursor at, const std::string &what) {
  CXFile file;
  unsigned line, column;
  clang_getExpansionLocation(clang_getCursorLocation(at), &file, &line, &column, nullptr);
  std::fprintf(stderr, "%s:%u:%u: error: %s\n", text(clang_getFileName(file)).c_str(), line, column, what.c_str());
  ++run->faults;
}

// One call of an export: where its format or number stands and its arguments begin.
void checkCall(Run *run, CXCursor call, const std::string &name) {
  const int n = clang_Cursor_getNumArguments(call);
  const int lead = name == "msgb" ? 1 : name == "msgp" ? 1 : 0;  // the argument before the format or number
  const int first = name == "msgp" ? lead + 2 : lead + 1;        // msgp's out comes after its number
  if (n < first) return;
  std::vector<LintType> types;
  for (int i = first; i < n; ++i) types.push_back(typeOf(clang_Cursor_getArgument(call, static_cast<unsigned>(i))));
  CXCursor head = clang_Cursor_getArgument(call, static_cast<unsigned>(lead));
  LintFault fault{};
  bool found = false;
  if (name == "msgn" || name == "msgp") {
    long number = 0;
    found = constantNumber(head, &number) && lintNumber(*run->catalog, number, types, &fault);
  } else {
    std::string format;
    found = literalText(head, &format) && lintFormat(format.c_str(), types, &fault);
  }
  if (!found) return;
  const bool onArgument = fault.argument >= 1 && fault.argument <= static_cast<int>(types.size());
  tell(run, onArgument ? clang_Cursor_getArgument(call, static_cast<unsigned>(first + fault.argument - 1)) : head,
       name + ": " + fault.text);
}

// The exports as C declares them, not kvx:: calls (the compiler checks those).
bool isExport(CXCursor callee, std::string *name) {
  *name = text(clang_getCursorSpelling(callee));
  static const char *const kNames[] = {"msgd", "msgt", "msgb", "msgp", "msgn"};
  bool named = false;
  for (const char *k : kNames) named = named || *name == k;
  if (!named || clang_getCursorKind(callee) != CXCursor_FunctionDecl) return false;
  CXCursorKind parent = clang_getCursorKind(clang_getCursorSemanticParent(callee));
  // extern "C" reads as an unexposed declaration in C++
  return parent == CXCursor_TranslationUnit || parent == CXCursor_LinkageSpec || parent == CXCursor_UnexposedDecl;
}

CXChildVisitResult visit(CXCursor c, CXCursor, CXClientData data) {
  if (!clang_Location_isFromMainFile(clang_getCursorLocation(c))) return CXChildVisit_Continue;
  std::string name;
  if (clang_getCursorKind(c) == CXCursor_CallExpr && isExport(clang_getCursorReferenced(c), &name))
    checkCall(static_cast<Run *>(data), c, name);
  return CXChildVisit_Recurse;
}

// The flags of path: from the compilation database, else those given.
std::vector<std::string> flagsFor(CXCompilationDatabase db, const std::string &path,
                                  const std::vector<std::string> &given, std::string *folder) {
  std::vector<std::string> flags;
  if (db) {
    std::error_code e;
    std::string full = std::filesystem::absolute(path, e).string();
    CXCompileCommands cmds = clang_CompilationDatabase_getCompileCommands(db, full.c_str());
    if (cmds && clang_CompileCommands_getSize(cmds) > 0) {
      CXCompileCommand cmd = clang_CompileCommands_getCommand(cmds, 0);
      *folder = text(clang_CompileCommand_getDirectory(cmd));
      const unsigned n = clang_CompileCommand_getNumArgs(cmd);
      for (unsigned i = 1; i < n; ++i) {
        std::string a = text(clang_CompileCommand_getArg(cmd, i));
        if (a == "-o" || a == "-c") {
          i += a == "-o";
          continue;
        }
        if (std::filesystem::absolute(std::filesystem::path(*folder) / a, e) == std::filesystem::path(full)) continue;
        flags.push_back(a);
      }
    }
    if (cmds) clang_CompileCommands_dispose(cmds);
    if (!flags.empty()) return flags;
  }
  return given;
}

int lintFile(CXIndex index, CXCompilationDatabase db, const std::string &path, const std::vector<std::string> &given,
             Run *run) {
  std::string folder;
  std::vector<std::string> flags = flagsFor(db, path, given, &folder);
  std::error_code e;
  const std::string full = std::filesystem::absolute(path, e).string();
  const std::filesystem::path here = std::filesystem::current_path(e);
  if (!folder.empty()) std::filesystem::current_path(folder, e);  // the database's relative -I
  std::vector<const char *> argv;
  for (const std::string &f : flags) argv.push_back(f.c_str());
  CXTranslationUnit unit = nullptr;
  CXErrorCode r = clang_parseTranslationUnit2(index, full.c_str(), argv.data(), static_cast<int>(argv.size()), nullptr,
                                              0, CXTranslationUnit_None, &unit);
  if (!folder.empty()) std::filesystem::current_path(here, e);
  if (r != CXError_Success || !unit) {
    std::fprintf(stderr, "%s: error: cannot be read as C or C++ (libclang error %d)\n", path.c_str(), r);
    return ++run->faults, 1;
  }
  // A source that does not compile is told as the compiler tells it.
  for (unsigned i = 0, n = clang_getNumDiagnostics(unit); i < n; ++i) {
    CXDiagnostic d = clang_getDiagnostic(unit, i);
    if (clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error) {
      std::fprintf(stderr, "%s\n", text(clang_formatDiagnostic(d, clang_defaultDiagnosticDisplayOptions())).c_str());
      ++run->faults;
    }
    clang_disposeDiagnostic(d);
  }
  clang_visitChildren(clang_getTranslationUnitCursor(unit), visit, run);
  clang_disposeTranslationUnit(unit);
  return 0;
}

}  // namespace

int cmdLint(int argc, char **argv) {
  LintCatalog catalog;
  std::vector<std::string> files, flags;
  const char *buildDir = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::string why;
    if (!std::strcmp(argv[i], "--")) {
      flags.assign(argv + i + 1, argv + argc);
      break;
    }
    if (isHelp(argv[i])) return std::fputs(kUsage, stdout), 0;
    if (!std::strcmp(argv[i], "--catalog") && i + 1 < argc) {
      if (!lintAddCatalog(argv[++i], &catalog, &why))
        return std::fprintf(stderr, "kvxlog lint: %s: %s\n", argv[i], why.c_str()), 1;
    } else if (!std::strcmp(argv[i], "-p") && i + 1 < argc) {
      buildDir = argv[++i];
    } else if (argv[i][0] == '-') {
      return std::fputs(kUsage, stderr), kExitBadArguments;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) return std::fputs(kUsage, stderr), kExitBadArguments;
  CXCompilationDatabase db = nullptr;
  if (buildDir) {
    CXCompilationDatabase_Error e;
    db = clang_CompilationDatabase_fromDirectory(buildDir, &e);
    if (e != CXCompilationDatabase_NoError) {
      std::fprintf(stderr, "kvxlog lint: %s: no compile_commands.json to read\n", buildDir);
      return kExitBadArguments;
    }
  }
  CXIndex index = clang_createIndex(0, 0);
  Run run{&catalog, 0};
  for (const std::string &f : files) lintFile(index, db, f, flags, &run);
  clang_disposeIndex(index);
  if (db) clang_CompilationDatabase_dispose(db);
  return run.faults ? 1 : 0;
}

}  // namespace kvx::cli
