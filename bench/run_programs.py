#!/usr/bin/env python3
"""Whole-program timings and peak memory of every built program.

Generates inputs of several sizes and orders (random over the whole 32-bit
range, random in a small range with many repeats, ascending, descending) in
each program's input form, runs every registered program of a build on them
as a whole process with standard output on /dev/null, and prints a table of
the median wall time over a few runs and the peak resident memory per value
read. The programs that read a zero-terminated list (the AVL programs) are
also shown as a ratio to bench/multiset_yardstick.cpp on the same input.

The programs, their list forms, their normal exit statuses and which of them
draw a search tree come from the build's <BUILD>/generated/programs.txt,
which the build writes from each program's own record (see
tree_write_program_list in cmake/TreeProgram.cmake).

    bench/run_programs.py [BUILD] [--sizes 10000,100000,1000000] [--runs 3]
                          [--programs NAME,...] [--timeout SECONDS]

BUILD defaults to build/default and must have been built with the benchmark
targets (TREE_BUILD_BENCHMARKS, on in the presets): every process is started by
<BUILD>/bench/measure-run, which reports its wall time and ru_maxrss from
wait4. Starting the programs from this script instead would add the script's
own resident memory to every figure, since Linux carries a parent's resident
peak into a forked child's.

Only the standard library is used. Nothing here is run by the tests.
"""

import argparse
import collections
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

# Plain search trees that draw themselves (`drawsTree` in a record that builds
# a SearchTree): their output grows with the square of the tree's height,
# and sorted input makes them a chain, so sorted input is measured only up to
# this size. The AVL drawings stay balanced and are measured at every size.
DRAWING_SORTED_LIMIT = 10_000
# The input file each list form reads: a list that a word may also end is
# given zero-terminated.
INPUT_OF_FORM = {"zero": "zero", "zero-or-word": "zero", "counted": "counted"}

# What the build tells of a program: the input file it reads ("zero" or
# "counted"), its normal exit status, and whether it draws a search tree.
Facts = collections.namedtuple("Facts", "input status draws")

KINDS = ("random", "repeats", "ascending", "descending")
SORTED_KINDS = {"ascending", "descending"}
YARDSTICK = "multiset-yardstick"


def make_values(kind, n, rng):
    """n values of the given kind, never 0, so that a zero-terminated list ends only at its end."""
    if kind == "repeats":
        return [rng.choice((-1, 1)) * rng.randint(1, 50) for _ in range(n)]
    values = [(rng.getrandbits(32) - (1 << 31)) or 1 for _ in range(n)]
    if kind == "ascending":
        values.sort()
    elif kind == "descending":
        values.sort(reverse=True)
    return values


def write_inputs(folder, kind, n, rng):
    """Writes the counted and the zero-terminated form; returns their paths."""
    return write_list_forms(folder, f"{kind}-{n}", make_values(kind, n, rng))


def write_list_forms(folder, name, values):
    """Writes values as a counted and as a zero-terminated list, 16 to a line; returns both paths."""
    n = len(values)
    body = "\n".join(" ".join(map(str, values[i:i + 16])) for i in range(0, n, 16))
    counted = os.path.join(folder, f"{name}.counted")
    zero = os.path.join(folder, f"{name}.zero")
    with open(counted, "w") as f:
        f.write(f"{n}\n{body}\n")
    with open(zero, "w") as f:
        f.write(f"{body}\n0\n")
    return {"counted": counted, "zero": zero}


def program_facts(build):
    """{name: Facts} of every program of a build, in the build's order, from generated/programs.txt."""
    path = os.path.join(build, "generated", "programs.txt")
    if not os.path.isfile(path):
        sys.exit(f"{path} is missing: build {build} first (its target program_facts writes it)")
    facts = {}
    with open(path) as f:
        for line in f:
            name, form, status, draws = line.split()
            if form not in INPUT_OF_FORM:
                sys.exit(f"{path}: {name} reads a list form this script does not know: {form}")
            facts[name] = Facts(INPUT_OF_FORM[form], int(status), draws == "yes")
    return facts


def registered_programs(build):
    """The programs of a build that are built, from generated/program_list.inc, which every build has had."""
    listing = os.path.join(build, "generated", "program_list.inc")
    with open(listing) as f:
        names = re.findall(r'TREE_PROGRAM\(\s*\w+\s*,\s*"([^"]+)"\s*\)', f.read())
    return [name for name in names if os.access(os.path.join(build, "bin", name), os.X_OK)]


def measure(measure_run, program, input_path, timeout, pin=()):
    """One run: (exit status, wall seconds, peak resident bytes, CPU seconds), or None on timeout.

    The CPU time is None from a measure-run built before it reported one.

    pin is a command prefix such as ("taskset", "-c", "3"); measure-run and so
    the program it starts inherit the affinity it sets.
    """
    child = subprocess.Popen([*pin, measure_run, input_path, program], stdout=subprocess.PIPE,
                             start_new_session=True, text=True)
    try:
        out, _ = child.communicate(timeout=timeout)
    except (subprocess.TimeoutExpired, KeyboardInterrupt) as stop:
        try:
            os.killpg(child.pid, 9)  # measure-run and the program share the new session's group
        except ProcessLookupError:
            pass  # it ended meanwhile
        child.communicate()
        if isinstance(stop, KeyboardInterrupt):
            raise
        return None
    status, nanoseconds, kilobytes, *cpu_nanoseconds = (int(x) for x in out.split())
    return status, nanoseconds / 1e9, kilobytes * 1024, cpu_nanoseconds[0] / 1e9 if cpu_nanoseconds else None


def measure_median(measure_run, program, input_path, runs, timeout):
    """Median wall time over `runs`, the largest peak, the statuses seen; None on timeout."""
    results = []
    for _ in range(runs):
        result = measure(measure_run, program, input_path, timeout)
        if result is None:
            return None
        results.append(result)
    return summarise(results)


def summarise(results):
    """Median wall and CPU time, spread, largest peak and the statuses seen over measured runs."""
    times = [r[1] for r in results]
    median = statistics.median(times)
    return {
        "median": median,
        "cpu": None if any(r[3] is None for r in results) else statistics.median(r[3] for r in results),
        "spread": (max(times) - min(times)) / median if median > 0 else 0.0,
        "peak": max(r[2] for r in results),
        "statuses": sorted({r[0] for r in results}),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--programs", default="", help="comma-separated names; default all built")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per run")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    measure_run = os.path.join(build, "bench", "measure-run")
    yardstick = os.path.join(build, "bench", YARDSTICK)
    for tool in (measure_run, yardstick):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} is missing: build {build} with the benchmark targets first")
    facts = program_facts(build)
    programs = [p for p in registered_programs(build) if p in facts]
    if args.programs:
        wanted = args.programs.split(",")
        programs = [p for p in programs if p in wanted]

    rng = random.Random(20240611)
    load_before = os.getloadavg()
    print(f"build {build}; {os.cpu_count()} CPUs; load average {load_before[0]:.1f}; "
          f"median of {args.runs} runs; timeout {args.timeout:.0f} s per run")
    print("B/value: peak resident bytes / values read; net: the same less the peak on an empty list")
    print()
    header = f"{'program':<22}{'input':<12}{'n':>9}{'median ms':>11}{'spread':>8}{'x yard':>8}{'B/value':>9}{'net':>7}  note"
    print(header)
    print("-" * len(header))

    with tempfile.TemporaryDirectory(prefix="run_programs_") as folder:
        empty = os.path.join(folder, "empty")
        with open(empty, "w") as f:
            f.write("0\n")  # an empty list in both forms: a count of 0, or the ending 0
        baseline = {}
        for program in [YARDSTICK] + programs:
            path = yardstick if program == YARDSTICK else os.path.join(build, "bin", program)
            result = measure_median(measure_run, path, empty, 1, args.timeout)
            baseline[program] = result["peak"] if result else 0
        timed_out = set()  # (program, kind): larger sizes are not tried
        for n in sizes:
            for kind in KINDS:
                inputs = write_inputs(folder, kind, n, rng)
                yard = measure_median(measure_run, yardstick, inputs["zero"], args.runs, args.timeout)
                rows = [(YARDSTICK, yard, "")]
                for program in programs:
                    if kind in SORTED_KINDS and facts[program].draws and n > DRAWING_SORTED_LIMIT:
                        rows.append((program, None, f"skipped: drawing grows with height^2 above {DRAWING_SORTED_LIMIT}"))
                        continue
                    if (program, kind) in timed_out:
                        rows.append((program, None, "skipped: timed out at a smaller size"))
                        continue
                    result = measure_median(measure_run, os.path.join(build, "bin", program),
                                            inputs[facts[program].input], args.runs, args.timeout)
                    if result is None:
                        timed_out.add((program, kind))
                        rows.append((program, None, f"timeout > {args.timeout:.0f} s"))
                        continue
                    rows.append((program, result, ""))
                for program, result, note in rows:
                    if result is None:
                        print(f"{program:<22}{kind:<12}{n:>9}{'':>11}{'':>8}{'':>8}{'':>9}{'':>7}  {note}")
                        continue
                    own = facts.get(program, Facts("zero", 0, False))  # the yardstick reads a zero-terminated list
                    ratio = ""
                    if program != YARDSTICK and own.input == "zero" and yard is not None and yard["median"] > 0:
                        ratio = f"{result['median'] / yard['median']:.2f}"
                    odd = [s for s in result["statuses"] if s != own.status]
                    if odd:
                        note = f"exit status {', '.join(map(str, odd))}"
                    per_value = result["peak"] / n
                    net = (result["peak"] - baseline.get(program, 0)) / n
                    print(f"{program:<22}{kind:<12}{n:>9}{result['median'] * 1e3:>11.1f}"
                          f"{result['spread'] * 100:>7.0f}%{ratio:>8}{per_value:>9.1f}{net:>7.1f}  {note}")
                sys.stdout.flush()
    load_after = os.getloadavg()
    print()
    print(f"load average at the start {load_before[0]:.1f}, at the end {load_after[0]:.1f}; "
          "spread: (slowest - fastest) / median over the runs")


if __name__ == "__main__":
    main()
