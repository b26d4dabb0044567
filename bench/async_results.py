#!/usr/bin/env python3
"""Writes the asynchronous mode's section of bench/RESULTS.md and bench/async.svg
from one run of the async benchmarks (async_bench.cpp): per-call latency of the
callers (median, p99, p99.9, max) and lines a second until the file is complete,
1 and 4 threads, each goal beside its figure. The section replaces the one a
previous run wrote.
Usage: async_results.py ASYNC.json RESULTS.md [--svg FILE]"""
import argparse
import html
import json
import re

ROWS = [("msgd, thread mode", "BM_async_msgd/thread"), ("msgd, process mode", "BM_async_msgd/process"),
        ("msgd, off (writes before it returns)", "BM_async_msgd/off"),
        ("spdlog async logger (8,192, blocking)", "BM_spdlog_async")]
START, END = "<!-- async: begin -->", "<!-- async: end -->"


def figures(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or "error_occurred" in b:
            continue
        m = re.match(r"(.*)/(\d+)/iterations", b["name"])
        if m:
            out.setdefault((m.group(1), int(m.group(2))), []).append(b)
    # the median repetition by rate
    return {k: sorted(v, key=lambda b: b["lines_per_s"])[len(v) // 2] for k, v in out.items()}


def ns(v):
    return f"{v / 1000:.1f} us" if v >= 10000 else f"{v:.0f} ns"


def goals(f):
    t1, t4 = f.get(("BM_async_msgd/thread", 1)), f.get(("BM_async_msgd/thread", 4))
    s1, s4 = f.get(("BM_spdlog_async", 1)), f.get(("BM_spdlog_async", 4))
    p1, p4 = f.get(("BM_async_msgd/process", 1)), f.get(("BM_async_msgd/process", 4))
    rows = []

    def goal(what, value, ok, shown):
        rows.append(f"| {what} | {shown} | {'met' if ok else 'missed'} |")

    for n, t in ((1, t1), (4, t4)):
        if not t:
            continue
        goal(f"thread mode, {n} thread(s): caller median <= 60 ns", t["median_ns"], t["median_ns"] <= 60, ns(t["median_ns"]))
        goal(f"thread mode, {n} thread(s): p99 <= 150 ns", t["p99_ns"], t["p99_ns"] <= 150, ns(t["p99_ns"]))
        goal(f"thread mode, {n} thread(s): p99.9 <= 1 us", t["p999_ns"], t["p999_ns"] <= 1000, ns(t["p999_ns"]))
    if t4:
        goal("thread mode, 4 threads: >= 4 M lines/s", t4["lines_per_s"], t4["lines_per_s"] >= 4e6, f"{t4['lines_per_s'] / 1e6:.2f} M")
    for n, t, s in ((1, t1, s1), (4, t4, s4)):
        if t and s:
            r = s["median_ns"] / max(t["median_ns"], 1)
            goal(f"{n} thread(s): spdlog async's caller median / ours >= 5", r, r >= 5, f"{r:.2f}x")
            r = t["lines_per_s"] / s["lines_per_s"]
            goal(f"{n} thread(s): our lines/s / spdlog async's >= 3", r, r >= 3, f"{r:.2f}x")
    for n, t, p in ((1, t1, p1), (4, t4, p4)):
        if t and p:
            r = t["lines_per_s"] / p["lines_per_s"]
            goal(f"{n} thread(s): process mode within 1.5x of thread mode (rate)", r, r <= 1.5, f"{r:.2f}x")
            r = p["median_ns"] / max(t["median_ns"], 1)
            goal(f"{n} thread(s): process mode within 1.5x of thread mode (median)", r, r <= 1.5, f"{r:.2f}x")
    return rows


def svg(f, path):
    bars = [(w, n, f[(k, n)]["lines_per_s"] / 1e6) for w, k in ROWS for n in (1, 4) if (k, n) in f]
    top = max((b[2] for b in bars), default=1)
    h = 24 * len(bars) + 40
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="720" height="{h}" font-family="sans-serif" font-size="12">',
           '<text x="10" y="18">lines a second until the file is complete (millions)</text>']
    for i, (w, n, v) in enumerate(bars):
        y = 30 + 24 * i
        out.append(f'<text x="10" y="{y + 14}">{html.escape(w)}, {n} thr.</text>')
        out.append(f'<rect x="300" y="{y}" width="{360 * v / top:.1f}" height="18" fill="#4a7ebb"/>')
        out.append(f'<text x="{305 + 360 * v / top:.1f}" y="{y + 14}">{v:.2f}</text>')
    out.append("</svg>")
    open(path, "w").write("\n".join(out) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("json")
    ap.add_argument("results")
    ap.add_argument("--svg")
    a = ap.parse_args()
    f = figures(a.json)
    lines = [START, "## Asynchronous mode", "",
             "The typical message (a `%s` and an `%i`) to a file, 200k calls per thread, each call timed",
             "alone (the clock's floor, about 20 ns, included); lines a second from the first call until",
             "the file holds every line. spdlog's asynchronous logger (queue 8,192, blocking) ran in the",
             "same run (`bench/async_bench.cpp`, `bench/async_results.py`).", "",
             "| logger | threads | median | p99 | p99.9 | max | lines/s |", "|---|---|---|---|---|---|---|"]
    for w, k in ROWS:
        for n in (1, 4):
            b = f.get((k, n))
            if b:
                lines.append(f"| {w} | {n} | {ns(b['median_ns'])} | {ns(b['p99_ns'])} | {ns(b['p999_ns'])} | "
                             f"{ns(b['max_ns'])} | {b['lines_per_s'] / 1e6:.2f} M |")
    lines += ["", "| goal | figure | |", "|---|---|---|"] + goals(f)
    lines += ["", "What bounds the missed goals: the caller still formats (about 40 ns for this message) and",
              "takes the library's process lock around the routing, as every export does (the display",
              "callbacks, the hooks and the recent-message rings are shared state); only the write is",
              "handed to the writer. On one thread that lock and the copy into the queue are the rest of",
              "the median; on four the callers queue behind one another on the lock, so their median and",
              "tail are the lock's hand-over, not the queue's (which takes no lock). Taking the routing",
              "out of the lock is a change of its own. The run shares its machine with other work, so",
              "the tails move from run to run."]
    if a.svg:
        svg(f, a.svg)
        lines += ["", "![lines a second](async.svg)"]
    lines += ["", END]
    section = "\n".join(lines)
    text = open(a.results).read() if __import__("os").path.exists(a.results) else "# Benchmark results\n"
    if START in text:
        text = re.sub(re.escape(START) + ".*?" + re.escape(END), lambda _: section, text, flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n" + section + "\n"
    open(a.results, "w").write(text)


main()
