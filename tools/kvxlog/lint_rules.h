// What kvxlog lint holds a C or C++ call of the exports to, apart from how the
// source is read: a literal format against its arguments' types (read as
// kvxlog.hpp reads a kvx:: call's format, through the directive table), and a
// catalog number against the texts of the catalog sources given.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "kvxlog.hpp"

namespace kvx::cli {

using LintType = detail::TypeInfo;

// A fault: the argument it is about (1 for the first after the format or
// number; 0 for the format or number itself) and what is wrong.
struct LintFault {
  int argument;
  std::string text;
};

// The fault of format given arguments of these types; false when they fit.
bool lintFormat(const char *format, const std::vector<LintType> &types, LintFault *fault);

// The texts of catalog sources, by number; the first source to define a
// number gives its text.
struct LintCatalog {
  std::map<int, std::string> texts;
  int sources = 0;
};
// Adds the source at path; false with the reason (its line) in *why.
bool lintAddCatalog(const char *path, LintCatalog *catalog, std::string *why);

// The fault of catalog message number given arguments of these types; false
// when they fit, or when no catalog was given.
bool lintNumber(const LintCatalog &catalog, long number, const std::vector<LintType> &types, LintFault *fault);

}  // namespace kvx::cli
