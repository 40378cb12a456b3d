#!/usr/bin/env python3
"""Two builds of the program started in turn on StartupBench's company, each start's command line to
its ready mark, and the median of the pairs' differences: the host's speed drifts from minute to
minute on a shared machine, and a difference of a few milliseconds shows only start by start.

    bench/startup-pairs.py FOLDER BEFORE AFTER [CPUS] [PAIRS]

FOLDER is a company folder StartupBench kept (FO_STARTUP_FOLDER); BEFORE and AFTER are program files
(copied apart, e.g. to /tmp); CPUS the processors to run on (default 6,7); PAIRS the count (40).
"""
import os
import statistics
import subprocess
import sys
import time


def ready_ms(program, folder, env):
    started = time.monotonic_ns()
    run = subprocess.run([program, "/CH:" + folder + "/data"], env=env, stderr=subprocess.PIPE, text=True)
    marks = [int(line.split()[1]) for line in run.stderr.splitlines() if line.startswith("ready ")]
    if run.returncode != 0 or not marks:
        sys.exit(program + " gave no ready mark:\n" + run.stderr)
    return (marks[0] - started) / 1e6


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    folder, before, after = sys.argv[1:4]
    cpus = [int(c) for c in (sys.argv[4] if len(sys.argv) > 4 else "6,7").split(",")]
    pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 40
    os.sched_setaffinity(0, cpus)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", FO_END_WHEN_READY="1", FO_MACHINE_DIR=folder + "/poste")
    times = {before: [], after: []}
    for i in range(pairs):
        # Each build first in every other pair.
        for program in (before, after) if i % 2 == 0 else (after, before):
            times[program].append(ready_ms(program, folder, env))
    differences = [a - b for a, b in zip(times[after], times[before])]
    load = os.getloadavg()[0]
    print(f"{pairs} pairs on processors {cpus}, load {load:.1f}: ready before {statistics.median(times[before]):.1f} ms, "
          f"after {statistics.median(times[after]):.1f} ms (medians); after - before {statistics.median(differences):+.1f} ms "
          f"at the median of the pairs, {sum(d < 0 for d in differences)} of {pairs} pairs faster")


if __name__ == "__main__":
    main()
