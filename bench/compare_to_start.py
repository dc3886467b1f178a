#!/usr/bin/env python3
"""Every program of the current tree timed side by side with the same program at a starting commit.

Builds the starting commit (START_COMMIT, or --start) from `git archive` into a
cached build directory of its own, builds the current working tree (or takes
--current BUILD as it is), both with the `default` preset's compiler and flags,
and then, for every program, input kind and size, runs the start's build and
the current build in turn, --runs times each, on the same input. It prints one
table: median wall time of both, the ratios of their wall and CPU times, peak
resident bytes per value read for both, and the targets each row meets or
misses. Where bst-prefix-listed is measured, a second table sets its CPU time
against the sum of its floors: reading the list, radix-sorting the values and
formatting both listings, each timed alone by <BUILD>/bench/listing-floors on
the same input.

    bench/compare_to_start.py [--start COMMIT] [--current BUILD]
                              [--sizes 100000,1000000,10000000] [--kinds random,sorted]
                              [--programs NAME,...] [--runs 3] [--cpu N] [--estimate]

Inputs. For each size n one list is drawn (fixed seed, --seed): n values taken
uniformly from -n to n-1, a 0 replaced by n, so that about a fifth of the
values repeat one drawn before at every size. `sorted` is the same list in
ascending order. Each program gets it in its own form, counted or
zero-terminated, from a file, with standard output on /dev/null.

The plain-tree programs that draw (`drawsTree` in a record that builds a
SearchTree) print n^2 bytes for sorted input, a chain; for them sorted
input is measured at 10^4 (or the smallest size asked for, if that is
smaller) in place of the larger sizes.

The programs, their list forms, normal statuses and which of them draw come
from the current build's generated/programs.txt (see bench/run_programs.py),
for the start's programs too: a start may predate that file, and a program
keeps its form and status. A program the start lacks is measured on the
current side alone.

Targets, marked in the last column, are those of the round that started at
START_COMMIT, on the ratio of the median CPU times (user + system, which leave
out the time a program waited for a CPU):
  <=0.55x   a row of TARGETS (program, kind, size): CPU time at most that
            part of the start's, met within 5%
  <=1x      every row: no slower than the start, within the machine's noise
            of 15%
  mem       every program at 10^6 and 10^7: peak resident bytes at most 1.15
            of the start's
The `ratio` column is the ratio of the median wall times: where it and `cpu`
disagree, the machine was busy. A row whose runs of one side are more than
10% apart is marked noisy, and so are the time checks it misses: those want
measuring again.
A row where either side exits with other than the program's normal status
says so.

Runs are pinned with `taskset -c CPU` where taskset exists (the last CPU this
script may use, or --cpu). Progress and an estimate of the remaining time go
to standard error; the estimate printed before the first run comes from one
run of every starting program at 10^5 and assumes the current tree is no
faster. --estimate prints it and stops, but builds both trees first as a full
run does: the runs it is taken from need the start's programs and the current
tree's measure-run. The full default table took 26 minutes with both sides at the start
(15 CPUs): the start's plain-tree programs take 15 to 30 s per run at 10^7
random values, its AVL programs 3 to 30 s, sorted input a tenth of that.

The starting build is kept in build/start-<commit>/ and reused; the current
tree is built in build/compare-current/ unless --current is given. Needs
python3, git, cmake and the compiler and generator of the `default` preset.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree by the import below
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_programs import (DRAWING_SORTED_LIMIT, measure, program_facts, registered_programs,  # noqa: E402
                          summarise, write_list_forms)

# The head of main when the work on bringing the AVL and plain trees to the
# machine's memory-level limit began: what that work is measured against.
START_COMMIT = "c7d01e56c01e2252f330127b0eac4240e8f17ecc"

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ("random", "sorted")
DEFAULT_SIZES = "100000,1000000,10000000"
TARGET_SIZES = {10**6, 10**7}

# The round's targets: the most CPU time of the start's, by program, kind and size.
TARGETS = {
    "value-avl-deepest": {("random", 10**6): 0.45, ("sorted", 10**6): 0.4,
                          ("random", 10**7): 0.3, ("sorted", 10**7): 0.35},
    "value-avl-traced": {("random", 10**6): 0.6, ("sorted", 10**6): 0.6},
    "digit-avl-lastlevel": {("random", 10**6): 0.75, ("sorted", 10**6): 1.0, ("random", 10**7): 0.5},
    "digit-avl-drawn": {("random", 10**6): 0.65, ("sorted", 10**6): 0.65, ("random", 10**7): 0.6},
    "digit-avl-leaves": {("random", 10**6): 0.75, ("sorted", 10**6): 0.8},
    "digit-avl-stages": {("random", 10**6): 0.8, ("sorted", 10**6): 0.85},
    "bst-prefix-listed": {("random", 10**6): 0.55, ("sorted", 10**6): 0.6, ("random", 10**7): 0.55},
    "bst-prefix-preorder": {("random", 10**6): 0.65, ("sorted", 10**6): 0.65},
    "bst-offset-sums": {("random", 10**6): 0.65, ("sorted", 10**6): 0.65},
}
# Medians of three still move a few per cent from run to run on a shared
# machine; a target within this much of its limit counts as met.
TIME_NOISE = 0.05
# "No slower" allows for the machine's noise, which reaches this much.
NO_SLOWER_NOISE = 0.15
# Peak memory per value may grow by at most this part of the start's.
MEMORY_ALLOWANCE = 0.15
# The program set against its floors (bench/listing_floors.cpp).
FLOORED = "bst-prefix-listed"
# Runs of one side further apart than this (slowest - fastest, over the
# median) mean the machine was busy: such a row's time checks say "noisy".
NOISY_SPREAD = 0.10

CALIBRATION_SIZE = 10**5
# How a program's time grows with n past what the caches hold: the start's
# plain-tree programs on random values come close to it between 10^5 and 10^7,
# the rest grow more slowly, so the estimate errs long.
GROWTH_EXPONENT = 1.3


def run_checked(command, **kwargs):
    result = subprocess.run(command, **kwargs)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}")
    return result


def default_preset_settings():
    """The generator and cache variables of the current tree's `default` configure preset."""
    with open(os.path.join(REPO, "CMakePresets.json")) as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}

    def resolve(name):
        preset = presets[name]
        generator, variables = None, {}
        inherits = preset.get("inherits", [])
        for parent in [inherits] if isinstance(inherits, str) else inherits:
            parent_generator, parent_variables = resolve(parent)
            generator = generator or parent_generator
            variables = {**parent_variables, **variables}
        variables.update({k: v["value"] if isinstance(v, dict) else v
                          for k, v in preset.get("cacheVariables", {}).items()})
        return preset.get("generator", generator), variables

    return resolve("default")


def configure_command(source, build, options):
    """The configure of `source` into `build`: the `default` preset's settings, no tests, then `options`."""
    generator, variables = default_preset_settings()
    # Only the programs and the benchmark tools are timed, so the tests are left out.
    variables = {**variables, "BUILD_TESTING": "OFF", **options}
    command = ["cmake", "-S", source, "-B", build, *(["-G", generator] if generator else [])]
    return command + [f"-D{k}={v}" for k, v in sorted(variables.items())]


def configure_and_build(source, build, options, jobs):
    run_checked(configure_command(source, build, options), stdout=subprocess.DEVNULL)
    run_checked(["cmake", "--build", build, "-j", str(jobs)], stdout=subprocess.DEVNULL)


def resolve_commit(commit):
    result = subprocess.run(["git", "-C", REPO, "rev-parse", "--verify", "--quiet", f"{commit}^{{commit}}"],
                            stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"not a commit of {REPO}: {commit}")
    return result.stdout.strip()


def build_start(commit, jobs):
    """Builds the programs of `commit` once into build/start-<commit>/build; returns that directory."""
    cache = os.path.join(REPO, "build", f"start-{commit[:12]}")
    source = os.path.join(cache, "src")
    if not os.path.isdir(source):
        # Unpacked beside its final place and renamed, so that an interrupted
        # run never leaves a half-unpacked tree that later runs would trust.
        os.makedirs(cache, exist_ok=True)
        unpacking = tempfile.mkdtemp(prefix="src-", dir=cache)
        archive = os.path.join(unpacking, "tree.tar")
        run_checked(["git", "-C", REPO, "archive", "-o", archive, commit])
        with tarfile.open(archive) as tar:
            if hasattr(tarfile, "data_filter"):
                tar.extractall(unpacking, filter="data")
            else:
                tar.extractall(unpacking)
        os.remove(archive)
        os.rename(unpacking, source)
    build = os.path.join(cache, "build")
    # The start's measure-run would be the same tool; the current one times both.
    configure_and_build(source, build, {"TREE_BUILD_BENCHMARKS": "OFF"}, jobs)
    return build


def describe_current():
    head = subprocess.run(["git", "-C", REPO, "rev-parse", "--short=12", "HEAD"], stdout=subprocess.PIPE,
                          text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", REPO, "status", "--porcelain", "--untracked-files=no"],
                           stdout=subprocess.PIPE, text=True).stdout.strip()
    return f"{head}{' with uncommitted changes' if dirty else ''}"


def plan_jobs(programs, facts, kinds, sizes):
    """(program, kind, n) in the order they are measured: by size, so each input is written once."""
    drawn_sorted = sorted({min(n, DRAWING_SORTED_LIMIT) for n in sizes})
    jobs = set()
    for program in programs:
        for kind in kinds:
            chosen = drawn_sorted if facts[program].draws and kind == "sorted" else sizes
            jobs |= {(program, kind, n) for n in chosen}
    return sorted(jobs, key=lambda job: (job[2], programs.index(job[0]), kinds.index(job[1])))


def draw_values(n, seed):
    rng = random.Random(f"{seed}:{n}")
    return [v or n for v in rng.choices(range(-n, n), k=n)]


def write_size(folder, n, kinds, seed):
    """Writes the inputs of size n; returns {kind: {"counted": path, "zero": path}}."""
    values = draw_values(n, seed)
    inputs = {}
    for kind in kinds:
        inputs[kind] = write_list_forms(folder, f"{kind}-{n}", sorted(values) if kind == "sorted" else values)
    return inputs


def input_path(inputs, facts, program, kind):
    return inputs[kind][facts[program].input]


def measure_in_turn(builds, measure_run, program, path, runs, timeout, pin):
    """Runs the program of every build in turn, `runs` times each.

    Returns {side: summary, or None once a run timed out}; a side that timed out is not run again.
    """
    results = {side: [] for side in builds}
    for _ in range(runs):
        for side, build in builds.items():
            if results[side] is None:
                continue
            result = measure(measure_run, os.path.join(build, "bin", program), path, timeout, pin)
            if result is None:
                results[side] = None
            else:
                results[side].append(result)
    return {side: summarise(r) if r else None for side, r in results.items()}


def estimate_seconds(calibration, job, runs):
    """Both sides' time for a job, the current one taken as no faster than the start."""
    program, kind, n = job
    measured = calibration.get((program, kind))
    if measured is None:
        return 0.0
    seconds, size = measured
    return 2 * runs * seconds * (n / size) ** GROWTH_EXPONENT


def calibrate(start, measure_run, facts, kinds, jobs, seed, pin, timeout):
    """One run of each starting program per kind at the size its estimate scales from."""
    calibration = {}
    with tempfile.TemporaryDirectory(prefix="compare_calibration_") as folder:
        sizes = {}
        for program, kind, n in jobs:
            size = min(n, CALIBRATION_SIZE) if facts[program].draws and kind == "sorted" else CALIBRATION_SIZE
            sizes.setdefault(size, set()).add((program, kind))
        for size, pairs in sorted(sizes.items()):
            inputs = write_size(folder, size, kinds, seed)
            for program, kind in sorted(pairs):
                if not os.access(os.path.join(start, "bin", program), os.X_OK):
                    continue
                result = measure(measure_run, os.path.join(start, "bin", program),
                                 input_path(inputs, facts, program, kind), timeout, pin)
                if result is not None:
                    calibration[(program, kind)] = (result[1], size)
    return calibration


def minutes(seconds):
    return f"{seconds / 60:.1f} min" if seconds >= 90 else f"{seconds:.0f} s"


def time_ratio(base, current):
    """The ratio of the median CPU times, or of the wall times where a side has no CPU time."""
    if base is None or current is None:
        return None
    if base["cpu"] and current["cpu"] is not None:
        return current["cpu"] / base["cpu"]
    return current["median"] / base["median"]


def target_checks(row):
    """[(label, met, is a time check)] for the targets that apply to a measured row."""
    program, kind, n = row["job"]
    base, current = row["start"], row["current"]
    if current is None or base is None:
        return []
    checks = []
    ratio = time_ratio(base, current)
    checks.append(("<=1x", ratio <= 1 + NO_SLOWER_NOISE, True))
    limit = TARGETS.get(program, {}).get((kind, n))
    if limit is not None:
        checks.append((f"<={limit:.2f}x", ratio <= limit * (1 + TIME_NOISE), True))
    if n in TARGET_SIZES:
        checks.append(("mem", current["peak"] <= base["peak"] * (1 + MEMORY_ALLOWANCE), False))
    return checks


def status_note(row, facts):
    program = row["job"][0]
    normal = facts[program].status
    notes = []
    for side in ("start", "current"):
        result = row[side]
        if side in row["absent"]:
            notes.append(f"not in the {side}")
        elif result is None:
            notes.append(f"{side}: timeout")
        elif result["statuses"] != [normal]:
            notes.append(f"{side}: exit status {', '.join(map(str, result['statuses']))}")
    return "; ".join(notes)


def cell(result, key, scale, width, digits):
    return f"{result[key] * scale:>{width}.{digits}f}" if result else f"{'':>{width}}"


def print_table(rows, order, facts):
    header = (f"{'program':<22}{'kind':<8}{'n':>9}{'start ms':>11}{'now ms':>10}{'ratio':>7}{'cpu':>6}{'spread':>8}"
              f"{'start B/v':>10}{'now B/v':>9}  targets")
    print(header)
    print("-" * len(header))
    met, missed = 0, []
    for job in order:
        row = rows.get(job)
        if row is None:
            continue
        program, kind, n = job
        base, current = row["start"], row["current"]
        ratio = f"{current['median'] / base['median']:>7.2f}" if base and current else f"{'':>7}"
        timed_cpu = base and current and base["cpu"] and current["cpu"] is not None
        cpu_ratio = f"{current['cpu'] / base['cpu']:>6.2f}" if timed_cpu else f"{'':>6}"
        spreads = [r["spread"] for r in (base, current) if r]
        spread = f"{max(spreads) * 100:>7.0f}%" if spreads else f"{'':>8}"
        noisy = bool(spreads) and max(spreads) > NOISY_SPREAD
        checks = target_checks(row)
        met += sum(1 for _, ok, _ in checks if ok)
        missed += [f"{program} {kind} {n}: {label}{' (noisy)' if noisy and timed else ''}"
                   for label, ok, timed in checks if not ok]
        marks = " ".join(label if ok else f"{label}:MISSED" for label, ok, _ in checks)
        if noisy:
            marks += " noisy"
        note = status_note(row, facts)
        print(f"{program:<22}{kind:<8}{n:>9}{cell(base, 'median', 1e3, 11, 1)}{cell(current, 'median', 1e3, 10, 1)}"
              f"{ratio}{cpu_ratio}{spread}{cell(base, 'peak', 1 / n, 10, 1)}{cell(current, 'peak', 1 / n, 9, 1)}"
              f"  {marks}{'  ' + note if note else ''}")
    print()
    noisy = sum(1 for line in missed if line.endswith("(noisy)"))
    print(f"targets: {met} met, {len(missed)} missed" + ("" if not missed else ":"))
    for line in missed:
        print(f"  {line}")
    if noisy:
        print(f"time checks missed on noisy rows: {noisy}; measure those again, "
              "with --programs, --sizes, --kinds and more --runs, on a quieter machine")


def measure_floors(floors_tool, path, runs, pin):
    """Median CPU seconds of each floor over `runs` runs of listing-floors: {"read", "sort", "format"}."""
    runs_seen = []
    for _ in range(runs):
        with open(path, "rb") as list_file:
            out = subprocess.run([*pin, floors_tool], stdin=list_file, stdout=subprocess.PIPE, text=True,
                                 check=True).stdout
        runs_seen.append([int(x) / 1e9 for x in out.split()])
    return {name: statistics.median(r[i] for r in runs_seen) for i, name in enumerate(("read", "sort", "format"))}


def print_floors(floors, rows):
    """FLOORED's CPU time, the start's and now, as a multiple of the sum of its floors."""
    if not floors:
        return
    header = (f"{FLOORED + ' against its floors':<36}{'n':>9}{'read ms':>9}{'sort ms':>9}{'format ms':>11}"
              f"{'sum ms':>9}{'start':>8}{'now':>8}")
    print()
    print(header)
    print("-" * len(header))
    for (kind, n), floor in sorted(floors.items(), key=lambda item: (item[0][1], KINDS.index(item[0][0]))):
        total = sum(floor.values())
        row = rows.get((FLOORED, kind, n), {})
        multiples = []
        for side in ("start", "current"):
            result = row.get(side)
            multiples.append(f"{result['cpu'] / total:>7.2f}x" if result and result["cpu"] else f"{'':>8}")
        print(f"{kind:<36}{n:>9}{floor['read'] * 1e3:>9.1f}{floor['sort'] * 1e3:>9.1f}{floor['format'] * 1e3:>11.1f}"
              f"{total * 1e3:>9.1f}{''.join(multiples)}")
    print("floors: the list read, its values radix-sorted, both listings formatted, each timed alone "
          "(bench/listing_floors.cpp); start, now: median CPU time / sum of the floors")


def measure_all(jobs, estimates, builds, measure_run, started, facts, args, pin):
    """({job: row}, {(kind, n): floors}) for every job, size by size; stops early, keeping what it has, on an
    interrupt."""
    rows, floors = {}, {}
    floors_tool = os.path.join(builds["current"], "bench", "listing-floors")
    total_estimate = sum(estimates.values())
    spent, estimated_done = 0.0, 0.0
    try:
        with tempfile.TemporaryDirectory(prefix="compare_to_start_") as folder:
            for n in sorted({job[2] for job in jobs}):
                sized = [job for job in jobs if job[2] == n]
                print(f"writing the inputs of {n} values ...", file=sys.stderr, flush=True)
                inputs = write_size(folder, n, [k for k in args.kinds if any(j[1] == k for j in sized)], args.seed)
                for job in sized:
                    program, kind, _ = job
                    present = {side: build for side, build in builds.items()
                               if side == "current" or program in started}
                    clock = time.monotonic()
                    results = measure_in_turn(present, measure_run, program, input_path(inputs, facts, program, kind),
                                              args.runs, args.timeout, pin)
                    spent += time.monotonic() - clock
                    estimated_done += estimates[job]
                    rows[job] = {"job": job, "start": results.get("start"), "current": results.get("current"),
                                 "absent": set(builds) - set(present)}
                    # The estimate is rescaled by how far off it has been so far.
                    left = (total_estimate - estimated_done) * (spent / estimated_done if estimated_done else 1)
                    figures = ", ".join(f"{label} {r['median'] * 1e3:.1f} ms" if r else f"{label} -"
                                        for label, r in (("start", rows[job]["start"]),
                                                         ("now", rows[job]["current"])))
                    print(f"[{len(rows)}/{len(jobs)}] {program} {kind} {n}: {figures}; about {minutes(left)} left",
                          file=sys.stderr, flush=True)
                    if program == FLOORED and os.access(floors_tool, os.X_OK):
                        floors[(kind, n)] = measure_floors(floors_tool, input_path(inputs, facts, program, kind), args.runs,
                                                           pin)
                for paths in inputs.values():
                    for path in paths.values():
                        os.remove(path)
    except KeyboardInterrupt:
        print("interrupted: the table holds the rows measured so far", file=sys.stderr)
    return rows, floors


def jobs_in_table_order(jobs, programs, kinds):
    return sorted(jobs, key=lambda job: (programs.index(job[0]), kinds.index(job[1]), job[2]))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog=__doc__.split("\n\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--start", metavar="COMMIT", default=START_COMMIT,
                        help="the commit to compare with (default %(default).12s)")
    parser.add_argument("--current", metavar="BUILD",
                        help="an existing build of the current tree with its benchmark targets, used as it is")
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help="comma-separated (default %(default)s)")
    parser.add_argument("--kinds", default=",".join(KINDS), help="comma-separated (default %(default)s)")
    parser.add_argument("--programs", default="", help="comma-separated names; default every program")
    parser.add_argument("--runs", type=int, default=3, help="runs of each side (default %(default)s)")
    parser.add_argument("--cpu", type=int, help="the CPU to pin to (default the last one allowed)")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds per run (default %(default).0f)")
    parser.add_argument("--seed", type=int, default=12, help="seed of the inputs (default %(default)s)")
    parser.add_argument("--jobs", type=int, default=8, help="parallel build jobs (default %(default)s)")
    parser.add_argument("--estimate", action="store_true",
                        help="build both trees as a full run does (the start once), time each starting program "
                             "once at 10^5, print the estimate and stop")
    args = parser.parse_args()
    try:
        args.sizes = sorted({int(float(s)) for s in args.sizes.split(",") if s})  # 1e6 as well as 1000000
    except ValueError:
        parser.error("--sizes takes numbers such as 100000 or 1e5")
    asked_kinds = [k for k in args.kinds.split(",") if k]
    args.kinds = [k for k in KINDS if k in asked_kinds]
    if not args.sizes or min(args.sizes) < 1:
        parser.error("--sizes needs positive sizes")
    if not args.kinds or any(k not in KINDS for k in asked_kinds):
        parser.error(f"--kinds takes {', '.join(KINDS)}")
    if args.runs < 1:
        parser.error("--runs needs at least 1")
    return args


def describe_load():
    """The load average, with a warning where other work competes for the memory the programs wait on."""
    load = os.getloadavg()[0]
    busy = load > (os.cpu_count() or 1) / 2
    return f"load average {load:.1f}{' (busy: times are noisy)' if busy else ''}"


def current_build(given, jobs):
    """(the current tree's build, its measure-run): `given` as it is, else built into build/compare-current."""
    if given:
        current = os.path.abspath(given)
    else:
        print("building the current tree ...", file=sys.stderr, flush=True)
        current = os.path.join(REPO, "build", "compare-current")
        configure_and_build(REPO, current, {"TREE_BUILD_BENCHMARKS": "ON"}, jobs)
    measure_run = os.path.join(current, "bench", "measure-run")
    if not os.access(measure_run, os.X_OK):
        sys.exit(f"{measure_run} is missing: build {current} with the benchmark targets")
    if not os.path.isfile(os.path.join(current, "generated", "program_list.inc")):
        sys.exit(f"{current} is not a configured build of this project")
    return current, measure_run


def chosen_programs(current, asked):
    """(facts, the programs to measure in the build's order): those of the comma-separated `asked`, or all."""
    facts = program_facts(current)
    programs = [p for p in registered_programs(current) if p in facts]
    if asked:
        wanted = asked.split(",")
        unknown = [p for p in wanted if p not in programs]
        if unknown:
            sys.exit(f"no such program in {current}: {', '.join(unknown)}")
        programs = [p for p in programs if p in wanted]
    return facts, programs


def pin_to(cpu):
    """The command prefix that pins a run to `cpu` (default the last CPU allowed), or () without taskset."""
    if not shutil.which("taskset"):
        return ()
    return ("taskset", "-c", str(cpu if cpu is not None else max(os.sched_getaffinity(0))))


def main():
    args = parse_arguments()
    commit = resolve_commit(args.start)

    print(f"building the start {commit[:12]} ...", file=sys.stderr, flush=True)
    start = build_start(commit, args.jobs)
    current, measure_run = current_build(args.current, args.jobs)
    builds = {"start": start, "current": current}
    facts, programs = chosen_programs(current, args.programs)
    started = set(registered_programs(start))
    pin = pin_to(args.cpu)
    jobs = plan_jobs(programs, facts, args.kinds, args.sizes)
    calibration = calibrate(start, measure_run, facts, args.kinds, jobs, args.seed, pin, args.timeout)
    estimates = {job: estimate_seconds(calibration, job, args.runs) for job in jobs}

    print(f"start {commit[:12]} ({start}) against the current tree {describe_current()} ({current})")
    print(f"{os.cpu_count()} CPUs, {'pinned to CPU ' + pin[-1] if pin else 'not pinned: no taskset'}; "
          f"{describe_load()}; median of {args.runs} runs of each, taken in turn"
          f"{'' if args.runs >= 3 else ' (fewer than 3: not a figure to report)'}")
    print(f"inputs: n values drawn from -n..n-1 (seed {args.seed}), random and ascending; "
          f"B/v: peak resident bytes / n")
    print("ratio: of the median wall times; cpu: of the median CPU times (user + system), which leave out "
          "waiting for a CPU; spread: (slowest - fastest) / median wall time, the larger side's")
    print(f"a target counts as met within {TIME_NOISE:.0%} of its time limit; no slower within "
          f"{NO_SLOWER_NOISE:.0%}; memory within {MEMORY_ALLOWANCE:.0%} of the start's")
    print(f"{len(jobs)} rows; estimated time about {minutes(sum(estimates.values()))}")
    print()
    sys.stdout.flush()
    if args.estimate:
        return

    began = time.monotonic()
    rows, floors = measure_all(jobs, estimates, builds, measure_run, started, facts, args, pin)
    print_table(rows, jobs_in_table_order(jobs, programs, args.kinds), facts)
    print_floors(floors, rows)
    print(f"took {minutes(time.monotonic() - began)}; {describe_load()} at the end")


if __name__ == "__main__":
    main()
