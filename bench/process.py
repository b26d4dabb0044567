#!/usr/bin/env python3
"""Whole-process conversions: `kvxlog convert` against iconv(1) on the same
100 MB of text, run in turn (interleaved) several times; each run's wall time
and peak memory. Writes a JSON file results.py reads beside kvxbench's.
Usage: process.py KVXLOG CONVMAP OUT.json [REPETITIONS]"""
import json
import os
import subprocess
import sys
import tempfile
import time

SIZE = 100 * 1000 * 1000
# (name, kvxlog from, kvxlog to, iconv from, iconv to, sample text)
CASES = [
    ("latin1_utf8", "ISO8859-1", "UTF-8", "ISO-8859-1", "UTF-8",
     "Fehler beim Öffnen der Datei «Übersicht.dat»: Zugriff verweigert (Größe 12 KB). "),
    ("sjis_utf8", "SHIFT-JIS", "UTF-8", "SHIFT_JIS", "UTF-8",
     "ファイル「設定.ini」を開けませんでした: アクセスが拒否されました (コード 5)。"),
    ("utf8_utf16", "UTF-8", "UTF-16LE", "UTF-8", "UTF-16LE",
     "Connection to db-01 timed out; ファイルを開けません; 无法打开文件. "),
]


def make_input(folder, name, iconv_from, sample):
    unit = sample.encode("utf-8")
    unit = subprocess.run(["iconv", "-f", "UTF-8", "-t", iconv_from], input=unit,
                          capture_output=True, check=True).stdout
    path = os.path.join(folder, name + ".in")
    block = unit * ((1 << 20) // len(unit))   # written a block at a time: this process stays small,
    with open(path, "wb") as f:               # and so does the peak memory its children start from
        for _ in range(SIZE // len(block)):
            f.write(block)
    return path


def run(cmd, src, env):
    """Wall time in ns and peak memory in KB of one process, output discarded."""
    with open(src, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter_ns()
        p = subprocess.Popen(cmd, stdin=stdin, stdout=stdout, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s exited with %d" % (" ".join(cmd), os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_maxrss


def main():
    kvxlog, convmap, out = sys.argv[1:4]
    reps = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    env = dict(os.environ, KVXCONV=convmap)
    benchmarks, memory = [], {}
    with tempfile.TemporaryDirectory(prefix="kvxbench-") as folder:
        for name, kf, kt, i_f, i_t, sample in CASES:
            src = make_input(folder, name, i_f, sample)
            cmds = {"process/kvxlog_convert/" + name: [kvxlog, "convert", "--from", kf, "--to", kt],
                    "process/iconv/" + name: ["iconv", "-f", i_f, "-t", i_t]}
            for rep in range(reps):
                for bench, cmd in cmds.items():
                    wall, rss = run(cmd, src, env)
                    benchmarks.append({"name": bench, "run_name": bench, "run_type": "iteration",
                                       "repetition_index": rep, "real_time": wall / 1e6, "time_unit": "ms"})
                    memory[bench] = max(memory.get(bench, 0), rss)
    json.dump({"benchmarks": benchmarks, "peak_kb": memory}, open(out, "w"), indent=1)


if __name__ == "__main__":
    main()
