#!/usr/bin/env python3
"""User-space instructions per operation of chosen benchmarks, counted with
callgrind the way syscalls.py counts system calls: two runs of a fixed number
of iterations, the difference over the difference of the iterations (an
untimed step inside the loop, such as the first-use benchmarks' reopen after
every 2,000 messages, is counted in its share).
Usage: instructions.py KVXBENCH OUT.json NAME..."""
import json
import sys
import tempfile

from syscalls import per_operation, run_fixed

LOW, HIGH = 4000, 8000


def total(bench, name, iterations):
    with tempfile.NamedTemporaryFile("r", suffix=".callgrind") as out:
        run_fixed(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name], bench, name, iterations)
        for line in out.read().splitlines():
            if line.startswith(("summary:", "totals:")):
                return {"instructions": int(line.split()[1])}
    return {}


def main():
    bench, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    per = per_operation(lambda n, i: total(bench, n, i), names, LOW, HIGH)
    json.dump({n: round(v["instructions"]) for n, v in per.items() if "instructions" in v}, open(out, "w"), indent=1,
              sort_keys=True)


if __name__ == "__main__":
    main()
