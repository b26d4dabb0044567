#!/usr/bin/env python3
"""System calls per operation of chosen benchmarks, counted with strace -c:
each runs twice for a fixed number of iterations (KVX_BENCH_ITERATIONS), and
the difference of the two counts over the difference of the iterations is
what one operation costs, set-up left out. instructions.py counts the same
way with callgrind (run_fixed, per_operation).
Usage: syscalls.py KVXBENCH OUT.json NAME..."""
import json
import os
import subprocess
import sys
import tempfile

LOW, HIGH = 2000, 4000


def run_fixed(tool, bench, name, iterations):
    """One benchmark alone for a fixed number of iterations, under tool (a command prefix)."""
    env = dict(os.environ, KVX_BENCH_ITERATIONS=str(iterations))
    subprocess.run(tool + [bench, "--benchmark_filter=^%s(/iterations:[0-9]+)?$" % name, "--benchmark_repetitions=1"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def per_operation(count, names, low, high):
    """count(name, iterations) -> {what: total}: each what per operation, by the difference of two runs."""
    result = {}
    for name in names:
        a, b = count(name, low), count(name, high)
        result[name] = {w: (b.get(w, 0) - a.get(w, 0)) / (high - low) for w in set(a) | set(b)}
    return result


def counts(bench, name, iterations):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as trace:
        run_fixed(["strace", "-f", "-c", "-o", trace.name], bench, name, iterations)
        calls = {}
        for line in trace.read().splitlines():
            parts = line.split()
            # "% time seconds usecs/call calls [errors] syscall"
            if len(parts) >= 5 and parts[-1] != "total" and parts[3].isdigit():
                calls[parts[-1]] = int(parts[3])
        return calls


def main():
    bench, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    result = {}
    for name, per in per_operation(lambda n, i: counts(bench, n, i), names, LOW, HIGH).items():
        per = {c: round(v, 2) for c, v in per.items() if round(v, 2) > 0}
        result[name] = {"per_op": round(sum(per.values()), 2), "calls": per}
    json.dump(result, open(out, "w"), indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
