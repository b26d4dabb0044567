#!/usr/bin/env python3
"""System calls per operation of chosen benchmarks, counted with strace -c:
each runs twice for a fixed number of iterations (KVX_BENCH_ITERATIONS), and
the difference of the two counts over the difference of the iterations is
what one operation costs, set-up left out.
Usage: syscalls.py KVXBENCH OUT.json NAME..."""
import json
import os
import subprocess
import sys
import tempfile

LOW, HIGH = 2000, 4000


def counts(bench, name, iterations):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as trace:
        env = dict(os.environ, KVX_BENCH_ITERATIONS=str(iterations))
        subprocess.run(["strace", "-f", "-c", "-o", trace.name, bench, "--benchmark_filter=^%s(/iterations:[0-9]+)?$" % name,
                        "--benchmark_repetitions=1"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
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
    for name in names:
        low, high = counts(bench, name, LOW), counts(bench, name, HIGH)
        per = {c: (high.get(c, 0) - low.get(c, 0)) / (HIGH - LOW) for c in set(low) | set(high)}
        per = {c: round(v, 2) for c, v in per.items() if round(v, 2) > 0}
        result[name] = {"per_op": round(sum(per.values()), 2), "calls": per}
    json.dump(result, open(out, "w"), indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
