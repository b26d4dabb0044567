#!/usr/bin/env python3
"""One compile test of tests/cpp/compile_cases.txt.

Usage: compile_case.py TABLE LABEL COMPILER HEADERS_DIR INCLUDE_DIR [FLAG...]
Builds the case's snippet (syntax only) with COMPILER; an "ok" case must
compile, a "fail" case must not, and its errors must hold every word.
"""
import os
import subprocess
import sys
import tempfile

CPP = """#include <cstdint>
#include <string>
#include <string_view>

#include <kvxlog.hpp>
#include "app_messages.hpp"

int main() {
%s
  return 0;
}
"""
C = """#include "app_messages.h"

int main(void) {
%s
}
"""


def first_error(out):
    return next((l for l in out.splitlines() if "error:" in l), "")


def found(word, out, compiler):
    """A word is in the errors; "#N" is the argument number: with GCC in the
    first error line (the index of the array it names), with clang in its
    call note."""
    if word.startswith("#"):
        n = word[1:]
        if "clang" in os.path.basename(compiler):
            return f"argument({n}, " in out
        line = first_error(out)
        return f"value \u2018{n}\u2019" in line or f"value '{n}'" in line
    return word in out


def main():
    table, label, compiler, headers, include = sys.argv[1:6]
    flags = sys.argv[6:]
    with open(table, encoding="utf-8") as f:
        rows = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
    row = next((r for r in rows if len(r) >= 4 and r[1] == label), None)
    if row is None:
        print(f"no case {label} in {table}")
        return 2
    kind, _, lang, snippet = row[:4]
    words = row[4].split("|") if kind == "fail" and len(row) > 4 else []
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "case." + ("c" if lang == "c" else "cpp"))
        with open(src, "w", encoding="utf-8") as f:
            f.write((C if lang == "c" else CPP) % snippet)
        std = ["-std=c11"] if lang == "c" else ["-std=c++20"]
        cmd = [compiler, *std, "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", include, "-I", headers,
               *flags, src]
        r = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    out = r.stdout + r.stderr
    if kind == "ok":
        if r.returncode != 0:
            print(" ".join(cmd) + "\n" + out + f"\n{label}: must compile, does not")
            return 1
        print(f"{label}: compiles")
        return 0
    if r.returncode == 0:
        print(f"{label}: must not compile, does")
        return 1
    missing = [w for w in words if not found(w, out, compiler)]
    if missing:
        print(out + f"\n{label}: the errors lack: " + ", ".join(repr(w) for w in missing))
        return 1
    print(f"{label}: refused, naming " + ", ".join(repr(w) for w in words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
