#!/usr/bin/env python3
"""The round's table: every program side by side with the round's starting commit, warm or cold.

The round that started at 4b9ea52 took the AVL builds and the walks closer to
what the machine allows. This script measures what it set out to: each
program of the current tree against the same program at the start, on the
round's inputs, as CPU time (user + system) pinned to one CPU, the two sides
taken in turn, A B A B ..., and the median of each side's runs set against
the other's.

    bench/round_table.py [--cold] [--start COMMIT | --start-build BUILD] [--current BUILD]
                         [--programs NAME,...] [--sizes 1000000,10000000]
                         [--kinds random,repeats,sorted,descending] [--runs 5] [--cpu N]

For example, the two plain-tree programs whose first touches of memory the
round chose pages for, warm and then cold, against a build of the start that
is already there:

    bench/round_table.py --start-build /path/to/start-build --cpu 12 \\
        --programs bst-prefix-listed,bst-offset-sums --sizes 10000000 --kinds random
    bench/round_table.py --cold --start-build /path/to/start-build --cpu 12 \\
        --programs bst-prefix-listed,bst-offset-sums --sizes 10000000 --kinds random

Warm runs follow each other straight away, so each finds the memory that the
one before it gave back still at hand. --cold idles COLD_IDLE (3 s) before
every run: on a virtual machine whose host takes idle memory back, the run
then touches memory that the host has to give again, which costs most for
fresh large pages. The idle time is no part of any figure.

Inputs, drawn once per size (fixed seed, --seed), each given to a program in
its own form (counted, or values then 0) from a file, with standard output on
/dev/null:
  random      n values uniform over the whole 32-bit range, without 0
  repeats     n values drawn uniformly from 2*10^5 distinct such values
  sorted      the random values ascending
  descending  the random values descending
The plain-tree programs that draw print n^2 bytes for a sorted list, a chain:
for them sorted and descending input is measured at 10^4 (DRAWING_SORTED_LIMIT)
in place of the larger sizes, as bench/compare_to_start.py does.

Targets, marked in the last column, on the ratio of the median CPU times
(now / start; the median of the ratios of runs taken one after the other);
a time check counts as met within TIME_NOISE of its limit:
  <=0.80x ...  the rows of TARGETS (program, kind, size; the two plain-tree
               programs' only in --cold mode, which is what they are set for)
  <=1.1x       every other row
  mem          peak resident bytes per value at most 1.1 of the start's
A row whose runs of one side are more than NOISY_SPREAD apart is marked noisy.

The start is built as bench/compare_to_start.py builds it (from `git archive`
into build/start-<commit>/, with the `default` preset's flags and no tests),
unless --start-build names a build of it with the programs in its bin/. The
current tree is built in build/compare-current/ with the benchmark targets,
unless --current names such a build; its bench/measure-run starts every run.
Only the standard library is used; nothing here is run by the tests.
"""

import argparse
import os
import random
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree by the imports below
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_to_start import (build_start, cell, chosen_programs, current_build, describe_current,  # noqa: E402
                              describe_load, minutes, pin_to, resolve_commit)
from run_programs import DRAWING_SORTED_LIMIT, measure, write_list_forms  # noqa: E402

ROUND_START = "4b9ea52"
KINDS = ("random", "repeats", "sorted", "descending")
SORTED_KINDS = {"sorted", "descending"}
DISTINCT_REPEATS = 200_000
DEFAULT_SIZES = "1000000,10000000"
COLD_IDLE = 3.0

# The round's targets: the most CPU time of the start's, by program, kind and
# size, warm; COLD_TARGETS hold only in --cold mode.
TARGETS = {
    ("value-avl-deepest", "random", 10**7): 0.8,
    ("value-avl-deepest", "repeats", 10**7): 0.4,
    ("value-avl-traced", "random", 10**7): 0.75,
    ("digit-avl-leaves", "random", 10**7): 0.65,
    ("digit-avl-lastlevel", "random", 10**7): 0.85,
}
COLD_TARGETS = {
    ("bst-prefix-listed", "random", 10**7): 0.6,
    ("bst-offset-sums", "random", 10**7): 0.6,
}
# Every other row: no slower than this part of the start's.
NO_SLOWER = 1.1
# Peak resident bytes per value: at most this part of the start's.
MEMORY_LIMIT = 1.1
# Medians still move a few per cent between runs on a shared machine; a
# target within this much of its limit counts as met.
TIME_NOISE = 0.03
NOISY_SPREAD = 0.10


def round_values(kind, n, seed):
    """n values of a kind, never 0, so that a zero-terminated list ends only at its end; sorted and
    descending input are the random values in order."""
    rng = random.Random(f"{seed}:{'repeats' if kind == 'repeats' else 'random'}:{n}")

    def draw():
        return (rng.getrandbits(32) - (1 << 31)) or 1

    if kind == "repeats":
        distinct = [draw() for _ in range(DISTINCT_REPEATS)]
        return rng.choices(distinct, k=n)
    values = [draw() for _ in range(n)]
    if kind in SORTED_KINDS:
        values.sort(reverse=kind == "descending")
    return values


def plan(programs, facts, kinds, sizes):
    """[(program, kind, n)] in the order they are measured: by size, then kind, so each input is written once."""
    jobs = set()
    for program in programs:
        for kind in kinds:
            drawn_chain = facts[program].draws and kind in SORTED_KINDS
            jobs |= {(program, kind, min(n, DRAWING_SORTED_LIMIT) if drawn_chain else n) for n in sizes}
    return sorted(jobs, key=lambda job: (job[2], kinds.index(job[1]), programs.index(job[0])))


def limit_of(job, cold):
    limit = TARGETS.get(job)
    if limit is None and cold:
        limit = COLD_TARGETS.get(job)
    return limit


def side_summary(results):
    cpu = [r[3] for r in results]
    median = statistics.median(cpu)
    return {"cpu": median, "runs": cpu, "spread": (max(cpu) - min(cpu)) / median if median > 0 else 0.0,
            "peak": max(r[2] for r in results), "statuses": sorted({r[0] for r in results})}


def measure_pair(programs, measure_run, path, runs, timeout, pin, cold):
    """{side: summary or None} for the sides' programs run in turn, `runs` times each."""
    results = {side: [] for side in programs}
    for _ in range(runs):
        for side, program in programs.items():
            if results[side] is None:
                continue
            if cold:
                time.sleep(COLD_IDLE)
            result = measure(measure_run, program, path, timeout, pin)
            results[side] = None if result is None else results[side] + [result]
    return {side: side_summary(r) if r else None for side, r in results.items()}


def cpu_ratio(base, now):
    """The median of the ratios of runs taken one after the other (now / start), which a drift of the
    machine's speed moves less than the ratio of the medians; that where a side lost runs."""
    if len(base["runs"]) != len(now["runs"]):
        return now["cpu"] / base["cpu"]
    return statistics.median(b and n / b for b, n in zip(base["runs"], now["runs"]))


def checks_of(job, row, cold):
    """[(label, met, timed)] for a row measured on both sides."""
    base, now = row["start"], row["now"]
    if base is None or now is None:
        return []
    ratio = cpu_ratio(base, now)
    limit = limit_of(job, cold)
    checks = [(f"<={limit:.2f}x", ratio <= limit * (1 + TIME_NOISE), True) if limit is not None else
              (f"<={NO_SLOWER:.1f}x", ratio <= NO_SLOWER * (1 + TIME_NOISE), True)]
    checks.append(("mem", now["peak"] <= base["peak"] * MEMORY_LIMIT, False))
    return checks


def print_table(rows, cold, facts):
    header = (f"{'program':<22}{'kind':<11}{'n':>9}{'start ms':>10}{'now ms':>9}{'cpu':>7}{'spread':>8}"
              f"{'start B/v':>10}{'now B/v':>9}  targets")
    print(header)
    print("-" * len(header))
    met, missed = 0, []
    for job, row in rows:
        program, kind, n = job
        base, now = row["start"], row["now"]
        times = cell(base, "cpu", 1e3, 10, 1) + cell(now, "cpu", 1e3, 9, 1)
        ratio = f"{cpu_ratio(base, now):>7.2f}" if base and now else f"{'':>7}"
        spreads = [s["spread"] for s in (base, now) if s]
        noisy = bool(spreads) and max(spreads) > NOISY_SPREAD
        spread = f"{max(spreads) * 100:>7.0f}%" if spreads else f"{'':>8}"
        peaks = cell(base, "peak", 1 / n, 10, 1) + cell(now, "peak", 1 / n, 9, 1)
        checks = checks_of(job, row, cold)
        met += sum(1 for _, ok, _ in checks if ok)
        missed += [f"{program} {kind} {n}: {label}{' (noisy)' if noisy and timed else ''}"
                   for label, ok, timed in checks if not ok]
        marks = " ".join(label if ok else f"{label}:MISSED" for label, ok, _ in checks)
        notes = [f"{side}: {'not there' if s is None and side in row['absent'] else 'timeout'}"
                 for side, s in (("start", base), ("now", now)) if s is None]
        notes += [f"{side}: exit status {', '.join(map(str, s['statuses']))}"
                  for side, s in (("start", base), ("now", now)) if s and s["statuses"] != [facts[program].status]]
        print(f"{program:<22}{kind:<11}{n:>9}{times}{ratio}{spread}{peaks}  {marks}"
              f"{' noisy' if noisy else ''}{'  ' + '; '.join(notes) if notes else ''}")
    print()
    print(f"targets: {met} met, {len(missed)} missed" + (":" if missed else ""))
    for line in missed:
        print(f"  {line}")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog=__doc__.split("\n\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cold", action="store_true", help=f"idle {COLD_IDLE:.0f} s before every run")
    parser.add_argument("--start", metavar="COMMIT", default=ROUND_START, help="default %(default)s")
    parser.add_argument("--start-build", metavar="BUILD", help="a build of the start, programs in BUILD/bin")
    parser.add_argument("--current", metavar="BUILD", help="a build of the current tree with its benchmark targets")
    parser.add_argument("--programs", default="", help="comma-separated names; default every program")
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help="comma-separated (default %(default)s)")
    parser.add_argument("--kinds", default=",".join(KINDS), help="comma-separated (default %(default)s)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each side (default %(default)s)")
    parser.add_argument("--cpu", type=int, help="the CPU to pin to (default the last one allowed)")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds per run (default %(default).0f)")
    parser.add_argument("--seed", type=int, default=28, help="seed of the inputs (default %(default)s)")
    parser.add_argument("--jobs", type=int, default=8, help="parallel build jobs (default %(default)s)")
    args = parser.parse_args()
    try:
        args.sizes = sorted({int(float(s)) for s in args.sizes.split(",") if s})
    except ValueError:
        parser.error("--sizes takes numbers such as 1000000 or 1e6")
    asked = [k for k in args.kinds.split(",") if k]
    if not asked or any(k not in KINDS for k in asked):
        parser.error(f"--kinds takes {', '.join(KINDS)}")
    args.kinds = [k for k in KINDS if k in asked]
    if not args.sizes or min(args.sizes) < 1:
        parser.error("--sizes needs positive sizes")
    if args.runs < 1:
        parser.error("--runs needs at least 1")
    return args


def main():
    args = parse_arguments()
    if args.start_build:
        start = os.path.abspath(args.start_build)
        start_name = start
    else:
        commit = resolve_commit(args.start)
        print(f"building the start {commit[:12]} ...", file=sys.stderr, flush=True)
        start = build_start(commit, args.jobs)
        start_name = commit[:12]
    current, measure_run = current_build(args.current, args.jobs)
    facts, programs = chosen_programs(current, args.programs)
    pin = pin_to(args.cpu)
    jobs = plan(programs, facts, args.kinds, args.sizes)

    print(f"start {start_name} against the current tree {describe_current()} ({current}); "
          f"{'cold: idle ' + str(COLD_IDLE) + ' s before each run' if args.cold else 'warm: runs back to back'}")
    print(f"{os.cpu_count()} CPUs, {'pinned to CPU ' + pin[-1] if pin else 'not pinned: no taskset'}; "
          f"{describe_load()}; median CPU time (user + system) of {args.runs} runs of each, taken in turn")
    print(f"inputs (seed {args.seed}): random over the 32-bit range without 0, repeats of "
          f"{DISTINCT_REPEATS} such values, sorted, descending; cpu: median of now / start over the pairs of runs; B/v: peak resident bytes / n; "
          f"spread: (slowest - fastest) / median CPU time, the larger side's")
    print()
    sys.stdout.flush()

    began = time.monotonic()
    rows = []
    try:
        with tempfile.TemporaryDirectory(prefix="round_table_") as folder:
            for n in sorted({job[2] for job in jobs}):
                for kind in args.kinds:
                    batch = [job for job in jobs if job[1:] == (kind, n)]
                    if not batch:
                        continue
                    print(f"writing {kind} input of {n} values ...", file=sys.stderr, flush=True)
                    paths = write_list_forms(folder, f"{kind}-{n}", round_values(kind, n, args.seed))
                    for job in batch:
                        program = job[0]
                        sides = {side: os.path.join(build, "bin", program)
                                 for side, build in (("start", start), ("now", current))}
                        present = {side: path for side, path in sides.items() if os.access(path, os.X_OK)}
                        results = measure_pair(present, measure_run, paths[facts[program].input], args.runs,
                                               args.timeout, pin, args.cold)
                        rows.append((job, {"start": results.get("start"), "now": results.get("now"),
                                           "absent": set(sides) - set(present)}))
                        figures = ", ".join(f"{side} {r['cpu'] * 1e3:.0f} ms" if r else f"{side} -"
                                            for side, r in (("start", rows[-1][1]["start"]),
                                                            ("now", rows[-1][1]["now"])))
                        print(f"[{len(rows)}/{len(jobs)}] {program} {kind} {n}: {figures}; "
                              f"{minutes(time.monotonic() - began)} so far", file=sys.stderr, flush=True)
                    for path in paths.values():
                        os.remove(path)
    except KeyboardInterrupt:
        print("interrupted: the table holds the rows measured so far", file=sys.stderr)
    rows.sort(key=lambda item: (programs.index(item[0][0]), args.kinds.index(item[0][1]), item[0][2]))
    print_table(rows, args.cold, facts)
    print(f"took {minutes(time.monotonic() - began)}; {describe_load()} at the end")


if __name__ == "__main__":
    main()
