#!/usr/bin/env python3
"""Turns one kvxbench JSON run into bench/RESULTS.md: each kvxlog figure
beside its reference measured in the same run, and the goal it is held to."""
import json
import platform
import subprocess
import sys

# (what, kvxlog benchmark, reference benchmark, goal as "at least N x faster", i.e.
# reference time / kvxlog time >= N; None: no goal)
PAIRS = [
    ("msgb of a typical message vs snprintf", "BM_msgb", "BM_snprintf", 2.0),
    # msgd of a 60-character message against one write(2) of the same 61 bytes:
    # a goal below 1 reads "kvxlog rate / write rate >= N".
    ("msgd to /dev/null, event log none, vs write(2)", "BM_msgd_null_none", "BM_write_null", 0.8),
    ("msgd to a file, event log none, vs write(2)", "BM_msgd_file_none", "BM_write_file", 0.8),
    ("msgd to /dev/null, event log none, vs fstat + write(2)", "BM_msgd_null_none", "BM_fstat_write_null", None),
    ("msgd to a file, event log none, vs fstat + write(2)", "BM_msgd_file_none", "BM_fstat_write_file", None),
    ("msgd to /dev/null, event log full to a file, vs write(2)", "BM_msgd_null_full_evtfile", "BM_write_null", None),
    ("msgd to a file, event log full to a file, vs write(2)", "BM_msgd_file_full_evtfile", "BM_write_file", None),
    ("ISO8859-1 to UTF-8 vs glibc iconv", "kvxConvert/latin1_utf8", "iconvConvert/latin1_utf8", None),
    ("ISO8859-1 to UTF-8 vs ICU", "kvxConvert/latin1_utf8", "icuConvert/latin1_utf8", None),
    ("UTF-8 to ISO8859-1 vs glibc iconv", "kvxConvert/utf8_latin1", "iconvConvert/utf8_latin1", None),
    ("UTF-8 to ISO8859-1 vs ICU", "kvxConvert/utf8_latin1", "icuConvert/utf8_latin1", None),
    ("Shift-JIS to UTF-8 vs glibc iconv", "kvxConvert/sjis_utf8", "iconvConvert/sjis_utf8", None),
    ("Shift-JIS to UTF-8 vs ICU", "kvxConvert/sjis_utf8", "icuConvert/sjis_utf8", None),
    ("msgp of a cached catalog message vs snprintf", "BM_msgp_cached", "BM_snprintf_message", None),
    ("msgp of a cached catalog message vs msgb of its text", "BM_msgp_cached", "BM_msgb_catalog_text", 0.7),
    ("msgp of an uncached catalog message vs pread + snprintf", "BM_msgp_read", "BM_pread_snprintf", None),
    ("pool blocks 16-1000 bytes vs malloc/free", "BM_PoolBlocks/1000", "BM_MallocFree/1000", 1.5),
    ("pool blocks 16-256 bytes vs malloc/free", "BM_PoolBlocks/256", "BM_MallocFree/256", None),
]


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    run = json.load(open(sys.argv[1]))
    pairs = PAIRS + [tuple(p) for p in run.get("kvx_pairs", [])]
    # the median of the repetitions where there are several, else the one run
    times, unit = {}, {}
    for b in run["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") != "aggregate" and name in times:
            continue
        times[name], unit[name] = b["real_time"], b["time_unit"]
    out = ["# Benchmark results", "",
           "Made by `scripts/bench` (Release build); each ratio is reference time / kvxlog time,",
           "both measured in the same run.", "",
           "Machine: %s, %s cores, %s %s." % (cpu_name(), run["context"].get("num_cpus", "?"),
                                            platform.system(), platform.release()),
           "Run: %s." % run["context"].get("date", "?"), "",
           "| benchmark | kvxlog | reference | ratio | goal | met |", "|---|---|---|---|---|---|"]
    for what, kvx, ref, goal in pairs:
        if kvx not in times or ref not in times:
            out.append("| %s | (not run) | | | | |" % what)
            continue
        ratio = times[ref] / times[kvx]
        met = "" if goal is None else ("yes" if ratio >= goal else "no")
        out.append("| %s | %.1f %s | %.1f %s | %.2fx | %s | %s |" % (
            what, times[kvx], unit[kvx], times[ref], unit[ref], ratio,
            "-" if goal is None else ">= %gx" % goal, met))
    out += ["", "All figures:", "", "| benchmark | time |", "|---|---|"]
    out += ["| %s | %.1f %s |" % (n, t, unit[n]) for n, t in sorted(times.items())]
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
