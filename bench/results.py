#!/usr/bin/env python3
"""Turns one scripts/bench run into bench/RESULTS.md and bench/ratios.svg:
each kvxlog figure beside its reference measured in the same run, the median
ratio over the interleaved repetitions with its spread, the goal it is held
to and, where counted, the system calls and the user-space instructions per
operation. A pair whose figures are absent from the run is listed as not run.
Usage: results.py KVXBENCH.json RESULTS.md [--process P.json] [--syscalls S.json]
                  [--instructions I.json] [--svg FILE]"""
import argparse
import html
import json
import math
import os
import platform
import re
import statistics

# (what, kvxlog benchmark, reference benchmark, goal as "at least N x faster", i.e.
# reference time / kvxlog time >= N; None: no goal)
PAIRS = [
    ("msgb of a typical message vs fmt::format_to_n", "BM_msgb", "BM_fmt_format_to", 2.0),
    ("msgb of a typical message vs snprintf", "BM_msgb", "BM_snprintf", 2.0),
    # kvxlog.hpp's checked calls against the exports they call: nothing added.
    ("kvx::msgd (kvxlog.hpp) vs msgd, /dev/null, event log none", "BM_kvx_msgd", "BM_msgd_same", 0.98),
    ("kvx::msgb (kvxlog.hpp) vs msgb", "BM_kvx_msgb", "BM_msgb_same", 0.98),
    # msgd of a 60-character message against one write(2) of the same 61 bytes:
    # a goal below 1 reads "kvxlog rate / write rate >= N".
    ("msgd to /dev/null, event log none, vs snprintf + write(2)", "BM_msgd_null_none", "BM_snprintf_write_null", 1.0),
    ("msgd to a file, event log none, vs snprintf + write(2)", "BM_msgd_file_none", "BM_snprintf_write_file", 1.0),
    # The typical message: two arguments, a text and a number.
    ("msgd of the typical message to /dev/null, event log none, vs snprintf + write(2)", "BM_msgd_null_typical",
     "BM_snprintf_write_null_typical", 1.0),
    ("msgd of the typical message to a file, event log none, vs snprintf + write(2)", "BM_msgd_file_typical",
     "BM_snprintf_write_file_typical", 1.0),
    ("msgd to /dev/null, event log none, vs write(2)", "BM_msgd_null_none", "BM_write_null", None),
    ("msgd to a file, event log none, vs write(2)", "BM_msgd_file_none", "BM_write_file", None),
    # The write msgd makes (no-signal pwritev2) against a plain write(2) of the same line.
    ("pwritev2 with the no-signal flag vs write(2), to /dev/null", "BM_pwritev2_null", "BM_write_null", None),
    ("pwritev2 with the no-signal flag vs write(2), to a file", "BM_pwritev2_file", "BM_write_file", None),
    ("msgd to a file, event log none, vs spdlog file sink, flush per line", "BM_msgd_file_none",
     "BM_spdlog_file_flush", 1.3),
    ("msgd to a file, event log none, vs spdlog file sink, no flush", "BM_msgd_file_none", "BM_spdlog_file", None),
    ("msgd to /dev/null, event log none, vs fstat + write(2)", "BM_msgd_null_none", "BM_fstat_write_null", None),
    ("msgd to a file, event log none, vs fstat + write(2)", "BM_msgd_file_none", "BM_fstat_write_file", None),
    ("msgd to /dev/null, event log none, vs sigaction + write(2)", "BM_msgd_null_none", "BM_sigaction_write_null",
     None),
    ("msgd to a file, event log none, vs sigaction + write(2)", "BM_msgd_file_none", "BM_sigaction_write_file", None),
    ("msgd to /dev/null, event log full to a file, vs write(2)", "BM_msgd_null_full_evtfile", "BM_write_null", None),
    # Two named fields cost at most 1.1x the same event without notes.
    ("an event with two named fields vs without notes, to the journal", "BM_msgd_fields_journal",
     "BM_msgd_nofields_journal", 1 / 1.1),
    ("an event with two named fields vs without notes, to the JSON event file", "BM_msgd_fields_evtfile",
     "BM_msgd_nofields_evtfile", 1 / 1.1),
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
    ("msgp of a cached catalog message vs catgets + snprintf", "BM_msgp_cached", "BM_catgets_snprintf", 2.0),
    ("msgp of a cached catalog message vs snprintf", "BM_msgp_cached", "BM_snprintf_message", None),
    ("msgp of a cached catalog message vs msgb of its text", "BM_msgp_cached", "BM_msgb_catalog_text", 0.9),
    ("msgp, first use of each of 2,000 messages, vs catgets + snprintf", "BM_msgp_first_use", "BM_catgets_snprintf",
     1.0),
    ("msgp, first use of each of 2,000 messages, vs pread + snprintf", "BM_msgp_first_use", "BM_pread_snprintf", None),
    ("msgp of the typical cached message vs catgets + snprintf of the same text", "BM_msgp_cached_typical",
     "BM_catgets_snprintf_typical", 2.0),
    ("msgp of the typical cached message vs msgb of its text", "BM_msgp_cached_typical",
     "BM_msgb_catalog_text_typical", 0.9),
    ("msgp, first use of each of 2,000 typical messages, vs catgets + snprintf of the same text",
     "BM_msgp_first_use_typical", "BM_catgets_snprintf_typical", 1.0),
    ("msgp of message 140 (never cached) vs pread + snprintf", "BM_msgp_read", "BM_pread_snprintf", None),
    ("msgClose + msgp vs catclose + catopen + catgets + snprintf", "BM_msgClose_msgp",
     "BM_catclose_catopen_catgets", None),
    # Events at level full (console line to /dev/null + the event) against the system's clients
    # on the same private socket, drained by a reader.
    ("msgd, event log full to syslog, vs glibc syslog(3)", "BM_msgd_full_syslog", "BM_syslog3", 1.0),
    ("msgd to a loopback rsyslogd over tcp://, 1 thread, vs glibc syslog(3) to its /dev/log",
     "BM_msgd_tcp_collector/real_time/threads:1", "BM_syslog3_local_rsyslogd/real_time/threads:1", None),
    ("msgd over tcp://, 8 threads, vs syslog(3)", "BM_msgd_tcp_collector/real_time/threads:8",
     "BM_syslog3_local_rsyslogd/real_time/threads:8", None),
    ("msgd to a loopback rsyslogd over relp://, 1 thread, vs syslog(3)", "BM_msgd_relp_collector/real_time/threads:1",
     "BM_syslog3_local_rsyslogd/real_time/threads:1", None),
    ("msgd over relp://, 8 threads, vs syslog(3)", "BM_msgd_relp_collector/real_time/threads:8",
     "BM_syslog3_local_rsyslogd/real_time/threads:8", None),
    ("msgd, event log full to syslog, vs console fstat + write + syslog(3)", "BM_msgd_full_syslog",
     "BM_syslog3_console", 1.0),
    ("msgd, event log full to syslog, vs snprintf + write(2) + syslog(3)", "BM_msgd_full_syslog",
     "BM_snprintf_write_syslog3", 1.0),
    ("msgd, event log full to the journal, vs sd_journal_send", "BM_msgd_full_journal", "BM_sd_journal_send", 1.0),
    ("kvxlog convert vs iconv(1), 100 MB ISO8859-1 to UTF-8, whole process", "process/kvxlog_convert/latin1_utf8",
     "process/iconv/latin1_utf8", 1.0),
    ("kvxlog convert vs iconv(1), 100 MB Shift-JIS to UTF-8, whole process", "process/kvxlog_convert/sjis_utf8",
     "process/iconv/sjis_utf8", 1.0),
    ("kvxlog convert vs iconv(1), 100 MB UTF-8 to UTF-16LE, whole process", "process/kvxlog_convert/utf8_utf16",
     "process/iconv/utf8_utf16", 1.0),
    ("pool blocks 16-1000 bytes vs malloc/free", "BM_PoolBlocks/1000", "BM_MallocFree/1000", None),
    ("pool blocks 16-256 bytes vs malloc/free", "BM_PoolBlocks/256", "BM_MallocFree/256", None),
    # Both times are wall time per line over all eight threads, so the ratio reads
    # "kvxlog lines/s / spdlog lines/s".
    ("8 threads x 100k msgd lines to a file vs spdlog basic_logger_mt, flush per line",
     "BM_msgd_threads_file/iterations:100000/real_time/threads:8",
     "BM_spdlog_mt_threads_file/iterations:100000/real_time/threads:8", 3.0),
    ("8 threads x 100k msgd lines to a file vs spdlog basic_logger_mt, buffered",
     "BM_msgd_threads_file/iterations:100000/real_time/threads:8",
     "BM_spdlog_mt_threads_file_buffered/iterations:100000/real_time/threads:8", None),
]


# What bounds a figure whose goal is missed, as profiled (perf, callgrind).
# {t:NAME}, {i:NAME}, {s:NAME} and {r:KVX|REF} are this run's figures.
T8 = "BM_msgd_threads_file/iterations:100000/real_time/threads:8"
S8 = "BM_spdlog_mt_threads_file/iterations:100000/real_time/threads:8"
BOUNDS = [
    ("msgd vs snprintf + write(2) (both messages, /dev/null and a file), and vs spdlog with a flush per line",
     "Both make one system call a line, but msgd's is a pwritev2 with the kernel's no-signal flag, so that a "
     "closed pipe on standard output cannot end the host: {t:BM_pwritev2_null} against write(2)'s "
     "{t:BM_write_null} to /dev/null, {t:BM_pwritev2_file} against {t:BM_write_file} to a file, "
     "{i:BM_pwritev2_null} instructions against {i:BM_write_null} (the pwritev2 rows): the vectored call, not "
     "the flag. write(2) is safe only while standard output is no pipe or socket, or while SIGPIPE is "
     "ignored or blocked, and the host may re-point standard output (dup2), change the signal's handler or "
     "its threads' masks at any time without the library seeing it: a state read when the settings change "
     "can be stale at the next line, and every test of it is a system call dearer than the flag (the "
     "signal's disposition asked before each write, sigaction + write(2), {t:BM_sigaction_write_null}; the "
     "type test, fstat + write(2), {t:BM_fstat_write_null}). So the flag stays. The rest is the library's "
     "own work. A typical line now goes the plain way (every routing setting at its default, asked once "
     "after each change, so the routing is one test) under one lock: {i:BM_msgd_null_typical} instructions "
     "against snprintf + write(2)'s {i:BM_snprintf_write_null_typical} (1,526 at the start of this round). "
     "By function (callgrind): the formatting about 600 (snprintf's about 1,050); the export's cancellation "
     "hold about 110 (the C library's calls that keep a thread cancelled inside an export from leaving the "
     "lock held or a line half written); the no-signal write with its hold 110 (write(2) alone 16); the "
     "console stream and the platform table 68; the queue 97; the process lock 45; the event hook's store "
     "of the last message and its level test 67."),
    ("8 threads x 100k msgd lines vs spdlog basic_logger_mt",
     "The lines of threads that arrive while one thread writes are joined into its next write, and a plain "
     "line is now copied under the lock without its routing. That changed nothing here: the routing was "
     "not the bound. The wait is. An export returns only once its line is written, so each thread whose "
     "line goes out in another's write sleeps and is woken. perf stat of 800k lines: 468k writes (1.7 "
     "lines a write), 912k futex calls, 330k context switches, 62% of the cycles in the scheduler's switch "
     "and wake-up paths. Spinning before sleeping (500 to 20k loads), waiting for more threads before "
     "leading, and a leader writing up to 4 or 16 batches in turn were each measured and gave no steady gain. "
     "This run: {t:" + T8 + "} a line against spdlog's {t:" + S8 + "} ({r:" + T8 + "|" + S8 + "})."),
    ("msgp of a cached message vs msgb of its text, and vs catgets + snprintf",
     "A hit takes no lock and now reads one slot of an index kept in front of the 200 chains (made once "
     "they hold 400 entries): callgrind's cache simulation counts 2.6 first-level data misses a hit, 6.5 "
     "before, but the time barely moved, since the hardware hid the chain walk while everything is in "
     "cache. perf puts about 31% of a hit in the export's cancellation hold and 23% in the two atomic "
     "updates of the count of lookups under way (they let msgClose free the table while other threads "
     "read it); catgets + snprintf pays neither, and msgb of the same text, which takes no lock and holds "
     "cancellation off only around the lock of %n, pays neither either: against it the hit adds the hold, "
     "the count's updates, the index and the copy of the raw text. The hold stays on msgp: a thread "
     "cancelled asynchronously between the count's two updates would leave msgClose waiting for a lookup "
     "that never ends. Instructions: "
     "{i:BM_msgp_cached_typical} a typical hit, catgets + snprintf {i:BM_catgets_snprintf_typical}, msgb "
     "{i:BM_msgb_catalog_text_typical}; times {t:BM_msgp_cached_typical}, {t:BM_catgets_snprintf_typical} "
     "and {t:BM_msgb_catalog_text_typical}."),
    ("msgp, first use of each of 2,000 messages, vs catgets + snprintf",
     "No system call and no allocation per message. perf shares a first use between the cancellation hold "
     "(13%), the process lock (13%), the shared lookup's two atomic updates (11%), writing the new entry "
     "(12%, mostly the copy into its block) and the record's copies (8%), none of which catgets + snprintf "
     "pays; and after every 2,000 messages the benchmark drops the cache and opens the catalog again "
     "(untimed), so each first use reads its record from a part of the 2.5 MB file not touched since, "
     "where catgets reads a mapping it keeps warm. Reading a small catalog whole at its open would not "
     "touch this one (its records sit 1.6 to 2.6 MB in). Instructions: {i:BM_msgp_first_use_typical} a "
     "typical first use (1,455 at the start of this round) against {i:BM_catgets_snprintf_typical}."),
    ("msgd, event log full to syslog, vs syslog(3) and vs snprintf + write(2) + syslog(3)",
     "An event's own work is now {i:BM_msgd_full_syslog} instructions with its console line (5,972 at the "
     "start of this round: no snprintf on the event's path, text copied in runs, a catalog message's "
     "identity kept for the next event of the same message) against snprintf + write + syslog(3)'s "
     "{i:BM_snprintf_write_syslog3} and syslog(3)'s {i:BM_syslog3}, and one sendto, as syslog(3) makes "
     "(which also asks getpid every call). Between msgd ({t:BM_msgd_full_syslog}) and snprintf + write + "
     "syslog(3) ({t:BM_snprintf_write_syslog3}) stand the console line (see the first bound) and the "
     "kernel: perf puts 83% of the benchmark's samples in the kernel, in the datagram's send and the "
     "reader's wake-up, the same work syslog(3) does."),
    ("msgb of a typical message vs fmt::format_to_n",
     "msgb now holds no cancellation of its own (only around the lock of %n), and its cost is the "
     "formatter's own loop: {i:BM_msgb} instructions, of which 566 are msgFormatEnd's (callgrind: the "
     "directive scan, the arguments through the va_list, the text's copy and the number's digits), against "
     "fmt's {i:BM_fmt_format_to}. Both run at about the same rate (about 25 instructions a ns against 24), "
     "so the time follows the instructions; 2x needs a formatter of about 510."),
    ("kvx::msgd (kvxlog.hpp) vs msgd",
     "The checked call compiles to a plain call of msgd with the same arguments: {i:BM_kvx_msgd} "
     "instructions against {i:BM_msgd_same}. The difference in time is the machine's, inside the spread of "
     "either figure (see the notes)."),
    ("an event with two named fields vs without notes, to the journal and to the JSON event file",
     "An event without notes is now much cheaper ({i:BM_msgd_nofields_journal} instructions to the journal, "
     "{i:BM_msgd_nofields_evtfile} to the event file, with the console line), the two fields' own work "
     "less so (with them {i:BM_msgd_fields_journal} and {i:BM_msgd_fields_evtfile}; 12,904 and 19,715 at "
     "the start of this round). Of the difference, about "
     "1,080 instructions are the formatter's record of where each named value landed (noteArgument, "
     "callgrind) and the rest the fields' encoding: the names upper-cased or checked, the values escaped, "
     "the JSON number typed."),
    ("UTF-16 to UTF-8, GB2312 and Shift-JIS vs iconv",
     "The ASCII runs are taken 16 bytes at a time with SSE2 on x86-64; the rows below 3x are those whose "
     "non-ASCII characters go through the tables one at a time. The 32-bit build is compiled without SSE2 "
     "and takes the 8-byte path."),
]

# The pools' ratio is reported without a goal: the 956-byte segment and the
# rule that gives a segment back when its last block is freed bound it.
NOTES = [
    "Pool blocks against malloc/free are reported, not held to a goal: a 956-byte segment holds fewer than "
    "two blocks of 16-1000 bytes and goes back to the system when its last block is freed, so about 41% of "
    "operations create or free a segment.",
    "kvx::msgd and kvx::msgb compile to a plain call of msgd and msgb with the same arguments (the format "
    "is checked while compiling); in the Release build the compiler folds BM_kvx_msgb and BM_msgb_same "
    "into one function, so the spread of those pairs is the machine's, not the C++ layer's.",
    "The typical message has two arguments, a text and a number (\"Unable to open file %s, errno %i\"); the "
    "three-argument one with %x is kept beside it. catgets is measured with the snprintf of the text it "
    "returns, the same text msgp formats.",
    "msgClose + msgp makes {s:BM_msgClose_msgp} system calls (close, the named catalog's open and its "
    "fstat, the stat that looks for the library's own catalog, and two preads: the header and the first "
    "record's block), against catclose + "
    "catopen + catgets's {s:BM_catclose_catopen_catgets}. A name tried in no directory list is opened "
    "without a stat first, and the open no longer clears the no-wait flag of a regular file, where it "
    "changes nothing (9 at the start of this round). The library's own catalog is still looked for at "
    "every open, so one installed while a host runs is found at its next open.",
    "Instructions per operation (callgrind) at the start of this round, on the same counter: a typical "
    "console line 1,526, a typical first use 1,455, a typical cached msgp 916, msgClose + msgp 17,020, "
    "msgd at level full to syslog 5,972. This run: {i:BM_msgd_null_typical}, {i:BM_msgp_first_use_typical}, "
    "{i:BM_msgp_cached_typical}, {i:BM_msgClose_msgp} and {i:BM_msgd_full_syslog}.",
]


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def load(args):
    """Every repetition of every figure, by name, with its unit."""
    runs = [json.load(open(args.bench))]
    if args.process and os.path.exists(args.process):
        runs.append(json.load(open(args.process)))
    reps, unit = {}, {}
    for run in runs:
        for b in run["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            name = b.get("run_name", b["name"])
            reps.setdefault(name, []).append(b["real_time"])
            unit[name] = b["time_unit"]
    return runs, reps, unit


def ratios(reps, kvx, ref):
    """Reference time / kvxlog time, repetition by repetition of the interleaved run."""
    return [r / k for k, r in zip(reps[kvx], reps[ref]) if k > 0]


def calls_text(syscalls, name):
    c = syscalls.get(name)
    if c is None:
        return ""
    detail = ", ".join("%s %g" % (n, v) for n, v in sorted(c["calls"].items()))
    return "%g" % c["per_op"] + (" (%s)" % detail if detail else "")


def instructions_text(instructions, kvx, ref):
    if kvx not in instructions and ref not in instructions:
        return ""
    return "%s / %s" % tuple("{:,}".format(instructions[n]) if n in instructions else "-" for n in (kvx, ref))


def filled(text, times, unit, reps, instructions, syscalls):
    """A bound's or note's text with this run's figures in place: {t:NAME} a
    median time, {i:NAME} instructions, {s:NAME} system calls per operation,
    {r:KVX|REF} the median ratio of a pair."""
    def one(m):
        kind, names = m.group(1), m.group(2).split("|")
        try:
            if kind == "t":
                return "{:,.1f} {}".format(times[names[0]], unit[names[0]])
            if kind == "i":
                return "{:,}".format(instructions[names[0]])
            if kind == "s":
                return "%g" % syscalls[names[0]]["per_op"]
            return "%.2fx" % statistics.median(ratios(reps, names[0], names[1]))
        except (KeyError, IndexError, statistics.StatisticsError):
            return "(not run)"
    return re.sub(r"\{([tisr]):([A-Za-z0-9_:/|]+)\}", one, text)


def svg_chart(rows, path):
    """One horizontal bar a pair, on a log scale: the median ratio, its spread
    and the goal line; green where the goal is met, red where missed, grey
    where there is none."""
    low, high = 0.05, 20.0
    left, width, row_h, top = 470, 420, 18, 30
    x = lambda v: left + width * (math.log10(max(low, min(high, v))) - math.log10(low)) / (
        math.log10(high) - math.log10(low))
    h = top + row_h * len(rows) + 30
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="11">' % (left + width + 20, h),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="10" y="16" font-size="13">kvxlog speed / peer speed (median of the interleaved '
           'repetitions; whisker: lowest to highest; black tick: goal)</text>']
    for t in (0.1, 0.2, 0.5, 1, 2, 5, 10):
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s"/>' % (
            x(t), top - 4, x(t), h - 24, "#888" if t == 1 else "#ddd"))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%gx</text>' % (x(t), h - 10, t))
    for i, (what, med, lo, hi, goal) in enumerate(rows):
        y = top + i * row_h
        color = "#999" if goal is None else ("#3a3" if med >= goal else "#d33")
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (left - 6, y + 12, html.escape(what)))
        out.append('<rect x="%.1f" y="%d" width="%.1f" height="%d" fill="%s"/>' % (
            x(low), y + 3, x(med) - x(low), row_h - 6, color))
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#333"/>' % (x(lo), y + 9, x(hi), y + 9))
        if goal is not None:
            out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="black" stroke-width="2"/>' % (
                x(goal), y + 1, x(goal), y + row_h - 1))
    out.append("</svg>")
    open(path, "w").write("\n".join(out) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench")
    ap.add_argument("results")
    ap.add_argument("--process")
    ap.add_argument("--syscalls")
    ap.add_argument("--instructions")
    ap.add_argument("--svg")
    args = ap.parse_args()
    runs, reps, unit = load(args)
    run = runs[0]
    syscalls = json.load(open(args.syscalls)) if args.syscalls and os.path.exists(args.syscalls) else {}
    instructions = (json.load(open(args.instructions))
                    if args.instructions and os.path.exists(args.instructions) else {})
    pairs = PAIRS + [tuple(p) for p in run.get("kvx_pairs", [])]
    times = {n: statistics.median(v) for n, v in reps.items()}
    out = ["# Benchmark results", "",
           "Made by `scripts/bench` (Release build): every figure and its peer in one run, repetitions",
           "interleaved at random. Each ratio is reference time / kvxlog time (above 1: kvxlog is faster),",
           "the median over the repetitions, with the lowest and highest in brackets. System calls are",
           "counted per operation with strace (`bench/syscalls.py`), user-space instructions with callgrind",
           "(`bench/instructions.py`).", "",
           "Machine: %s, %s cores, %s %s." % (cpu_name(), run["context"].get("num_cpus", "?"),
                                            platform.system(), platform.release()),
           "Run: %s." % run["context"].get("date", "?"), "",
           "![every ratio against its goal](ratios.svg)", "",
           "| benchmark | kvxlog | reference | ratio (spread) | goal | met | system calls: kvxlog / reference "
           "| instructions: kvxlog / reference |",
           "|---|---|---|---|---|---|---|---|"]
    chart = []
    for what, kvx, ref, goal in pairs:
        if kvx not in times or ref not in times:
            out.append("| %s | (not run) | | | | | | |" % what)
            continue
        rs = ratios(reps, kvx, ref) or [times[ref] / times[kvx]]
        med = statistics.median(rs)
        met = "" if goal is None else ("yes" if med >= goal else "no")
        calls = ""
        if kvx in syscalls or ref in syscalls:
            calls = "%s / %s" % (calls_text(syscalls, kvx) or "-", calls_text(syscalls, ref) or "-")
        out.append("| %s | %.1f %s | %.1f %s | %.2fx (%.2f-%.2f) | %s | %s | %s | %s |" % (
            what, times[kvx], unit[kvx], times[ref], unit[ref], med, min(rs), max(rs),
            "-" if goal is None else ">= %gx" % goal, met, calls, instructions_text(instructions, kvx, ref)))
        chart.append((what, med, min(rs), max(rs), goal))
    peak = {}
    for r in runs[1:]:
        peak.update(r.get("peak_kb", {}))
    if peak:
        out += ["", "Peak memory of the whole-process conversions (100 MB of input; about 10 MB of each figure is",
                "the starting Python process's, counted by the system before the exec):", "",
                "| process | peak resident memory |", "|---|---|"]
        out += ["| %s | %.1f MB |" % (n, kb / 1024) for n, kb in sorted(peak.items())]
    out += ["", "## What bounds the goals missed", ""]
    fill = lambda text: filled(text, times, unit, reps, instructions, syscalls)
    out += ["- **%s**: %s" % (what, fill(why)) for what, why in BOUNDS]
    out += ["", "## Notes", ""] + ["- " + fill(n) for n in NOTES]
    out += ["", "All figures (median of the repetitions):", "", "| benchmark | time |", "|---|---|"]
    out += ["| %s | %.1f %s |" % (n, t, unit[n]) for n, t in sorted(times.items())]
    open(args.results, "w").write("\n".join(out) + "\n")
    if args.svg:
        svg_chart(chart, args.svg)


if __name__ == "__main__":
    main()
