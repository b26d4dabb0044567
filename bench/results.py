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
    ("UTF-8 to UTF-16, 80-byte message, vs glibc iconv", "kvxConvert/utf8_utf16_80", "iconvConvert/utf8_utf16_80", 3.0),
    ("UTF-8 to UTF-16, 80-byte message, vs ICU", "kvxConvert/utf8_utf16_80", "icuConvert/utf8_utf16_80", 1.0),
    ("UTF-8 to UTF-16, 1 MB buffer, vs glibc iconv", "kvxConvert/utf8_utf16_1M", "iconvConvert/utf8_utf16_1M", 3.0),
    ("UTF-8 to UTF-16, 1 MB buffer, vs ICU", "kvxConvert/utf8_utf16_1M", "icuConvert/utf8_utf16_1M", 1.0),
    ("UTF-16 to UTF-8, 80-byte message, vs glibc iconv", "kvxConvert/utf16_utf8_80", "iconvConvert/utf16_utf8_80", 3.0),
    ("UTF-16 to UTF-8, 80-byte message, vs ICU", "kvxConvert/utf16_utf8_80", "icuConvert/utf16_utf8_80", 1.0),
    ("UTF-16 to UTF-8, 1 MB buffer, vs glibc iconv", "kvxConvert/utf16_utf8_1M", "iconvConvert/utf16_utf8_1M", 3.0),
    ("UTF-16 to UTF-8, 1 MB buffer, vs ICU", "kvxConvert/utf16_utf8_1M", "icuConvert/utf16_utf8_1M", 1.0),
    ("ISO8859-1 to UTF-8, 80-byte message, vs glibc iconv", "kvxConvert/latin1_utf8_80", "iconvConvert/latin1_utf8_80", 3.0),
    ("ISO8859-1 to UTF-8, 80-byte message, vs ICU", "kvxConvert/latin1_utf8_80", "icuConvert/latin1_utf8_80", 1.0),
    ("ISO8859-1 to UTF-8, 1 MB buffer, vs glibc iconv", "kvxConvert/latin1_utf8_1M", "iconvConvert/latin1_utf8_1M", 3.0),
    ("ISO8859-1 to UTF-8, 1 MB buffer, vs ICU", "kvxConvert/latin1_utf8_1M", "icuConvert/latin1_utf8_1M", 1.0),
    ("UTF-8 to ISO8859-1, 80-byte message, vs glibc iconv", "kvxConvert/utf8_latin1_80", "iconvConvert/utf8_latin1_80", 3.0),
    ("UTF-8 to ISO8859-1, 80-byte message, vs ICU", "kvxConvert/utf8_latin1_80", "icuConvert/utf8_latin1_80", 1.0),
    ("UTF-8 to ISO8859-1, 1 MB buffer, vs glibc iconv", "kvxConvert/utf8_latin1_1M", "iconvConvert/utf8_latin1_1M", 3.0),
    ("UTF-8 to ISO8859-1, 1 MB buffer, vs ICU", "kvxConvert/utf8_latin1_1M", "icuConvert/utf8_latin1_1M", 1.0),
    ("IBM850 to UTF-8, 80-byte message, vs glibc iconv", "kvxConvert/ibm850_utf8_80", "iconvConvert/ibm850_utf8_80", 3.0),
    ("IBM850 to UTF-8, 80-byte message, vs ICU", "kvxConvert/ibm850_utf8_80", "icuConvert/ibm850_utf8_80", 1.0),
    ("IBM850 to UTF-8, 1 MB buffer, vs glibc iconv", "kvxConvert/ibm850_utf8_1M", "iconvConvert/ibm850_utf8_1M", 3.0),
    ("IBM850 to UTF-8, 1 MB buffer, vs ICU", "kvxConvert/ibm850_utf8_1M", "icuConvert/ibm850_utf8_1M", 1.0),
    ("UTF-8 to IBM850, 80-byte message, vs glibc iconv", "kvxConvert/utf8_ibm850_80", "iconvConvert/utf8_ibm850_80", 3.0),
    ("UTF-8 to IBM850, 80-byte message, vs ICU", "kvxConvert/utf8_ibm850_80", "icuConvert/utf8_ibm850_80", 1.0),
    ("UTF-8 to IBM850, 1 MB buffer, vs glibc iconv", "kvxConvert/utf8_ibm850_1M", "iconvConvert/utf8_ibm850_1M", 3.0),
    ("UTF-8 to IBM850, 1 MB buffer, vs ICU", "kvxConvert/utf8_ibm850_1M", "icuConvert/utf8_ibm850_1M", 1.0),
    ("Shift-JIS to UTF-8, 80-byte message, vs glibc iconv", "kvxConvert/sjis_utf8_80", "iconvConvert/sjis_utf8_80", 3.0),
    ("Shift-JIS to UTF-8, 80-byte message, vs ICU", "kvxConvert/sjis_utf8_80", "icuConvert/sjis_utf8_80", 1.0),
    ("Shift-JIS to UTF-8, 1 MB buffer, vs glibc iconv", "kvxConvert/sjis_utf8_1M", "iconvConvert/sjis_utf8_1M", 3.0),
    ("Shift-JIS to UTF-8, 1 MB buffer, vs ICU", "kvxConvert/sjis_utf8_1M", "icuConvert/sjis_utf8_1M", 1.0),
    ("UTF-8 to Shift-JIS, 80-byte message, vs glibc iconv", "kvxConvert/utf8_sjis_80", "iconvConvert/utf8_sjis_80", 3.0),
    ("UTF-8 to Shift-JIS, 80-byte message, vs ICU", "kvxConvert/utf8_sjis_80", "icuConvert/utf8_sjis_80", 1.0),
    ("UTF-8 to Shift-JIS, 1 MB buffer, vs glibc iconv", "kvxConvert/utf8_sjis_1M", "iconvConvert/utf8_sjis_1M", 3.0),
    ("UTF-8 to Shift-JIS, 1 MB buffer, vs ICU", "kvxConvert/utf8_sjis_1M", "icuConvert/utf8_sjis_1M", 1.0),
    ("GB2312 to UTF-8, 80-byte message, vs glibc iconv", "kvxConvert/gb2312_utf8_80", "iconvConvert/gb2312_utf8_80", 3.0),
    ("GB2312 to UTF-8, 80-byte message, vs ICU", "kvxConvert/gb2312_utf8_80", "icuConvert/gb2312_utf8_80", 1.0),
    ("GB2312 to UTF-8, 1 MB buffer, vs glibc iconv", "kvxConvert/gb2312_utf8_1M", "iconvConvert/gb2312_utf8_1M", 3.0),
    ("GB2312 to UTF-8, 1 MB buffer, vs ICU", "kvxConvert/gb2312_utf8_1M", "icuConvert/gb2312_utf8_1M", 1.0),
    ("msgp of a cached catalog message vs snprintf", "BM_msgp_cached", "BM_snprintf_message", None),
    ("msgp of a cached catalog message vs msgb of its text", "BM_msgp_cached", "BM_msgb_catalog_text", 0.7),
    ("msgp of an uncached catalog message vs pread + snprintf", "BM_msgp_read", "BM_pread_snprintf", None),
    # Events at level full (console line to /dev/null + the event) against the system's clients
    # on the same private socket, drained by a reader.
    ("msgd, event log full to syslog, vs glibc syslog(3)", "BM_msgd_full_syslog", "BM_syslog3", 1.0),
    ("msgd, event log full to syslog, vs console fstat + write + syslog(3)", "BM_msgd_full_syslog",
     "BM_syslog3_console", 1.0),
    ("msgd, event log full to the journal, vs sd_journal_send", "BM_msgd_full_journal", "BM_sd_journal_send", 1.0),
    ("pool blocks 16-1000 bytes vs malloc/free", "BM_PoolBlocks/1000", "BM_MallocFree/1000", 1.5),
    ("pool blocks 16-256 bytes vs malloc/free", "BM_PoolBlocks/256", "BM_MallocFree/256", None),
    # Both times are wall time per line over all eight threads, so the ratio reads
    # "kvxlog lines/s / spdlog lines/s".
    ("8 threads x 100k msgd lines to a file vs spdlog basic_logger_mt, flush per line",
     "BM_msgd_threads_file/iterations:100000/real_time/threads:8",
     "BM_spdlog_mt_threads_file/iterations:100000/real_time/threads:8", 1.0),
]


# What bounds a figure whose goal is missed, as profiled (perf, callgrind).
BOUNDS = [
    ("msgd vs write(2)",
     "About 80% of msgd's time is two system calls: the write, and the type test of standard output "
     "(fstat, GetFileType on Windows) that every message makes before it is written. On this virtual machine "
     "the fstat costs more than the write (about 700 ns on /dev/null, 1.85 us on a file just written), so even "
     "with no library code at all the ratio could not pass write / (fstat + write), about 0.42 and 0.39. "
     "Against fstat + write, msgd reaches 0.80 and 0.88: the library's own work is 300-500 ns a message."),
    ("msgd, event log full to syslog, vs glibc syslog(3)",
     "The event itself is one sendto, as syslog(3)'s; msgd also writes the console line, and the "
     "console's type test (fstat) runs before every line: three system calls against one. Against "
     "syslog(3) doing the same console work (fstat + write + syslog), the ratio is the library's own."),
    ("pool blocks vs malloc/free",
     "A 956-byte segment holds fewer than two blocks of 16-1000 bytes, and a segment goes back to the system "
     "when its last block is freed, so about 41% of operations create a segment with sysAlloc and as many "
     "free one: that churn alone costs about one malloc+free per operation. Without churn (16-256 bytes) the "
     "pool still runs about 170 instructions per operation (probes, split or whole, carve or reuse, merges "
     "both ways, return to the gap, moving segments between lists) against about 60 for glibc's per-size "
     "cache. 1.5x needs another design (exact-size caches, no segment release) than the pools are built to."),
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
    out += ["", "## What bounds the goals missed", ""]
    out += ["- **%s**: %s" % (what, why) for what, why in BOUNDS]
    out += ["", "All figures:", "", "| benchmark | time |", "|---|---|"]
    out += ["| %s | %.1f %s |" % (n, t, unit[n]) for n, t in sorted(times.items())]
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
