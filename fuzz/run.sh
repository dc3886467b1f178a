#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 20), seeded from the
# end-to-end case tables, and fails if any target finds a fault.
#
#   fuzz/run.sh [SECONDS]
#
# FUZZ_BUILD_DIR: the fuzz preset's build folder (default build/fuzz).
# FUZZ_JOBS: targets run at once (default: the number of cores).
# Corpora, logs and any crashing inputs stay in $FUZZ_BUILD_DIR/fuzz/work.
set -euo pipefail

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
bin=$build/fuzz
work=$bin/work

if [[ ! -f $bin/targets.txt ]]; then
  echo "no fuzz targets in $bin: configure and build the fuzz preset first" >&2
  exit 2
fi

mkdir -p "$work/seeds"
python3 "$root/fuzz/seed_corpus.py" "$root/tests/e2e" "$work/seeds"

run_one() {
  local target=$1
  local corpus=$work/corpus/$target artifacts=$work/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  # A drawing grows with the square of the input, so inputs stay short.
  if "$bin/$target" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
      -dict="$root/fuzz/tokens.dict" -artifact_prefix="$artifacts" -print_final_stats=1 \
      "$corpus" "$work/seeds" >"$work/$target.log" 2>&1; then
    echo "ok    $target: $(grep -Eo '^#[0-9]+.*(DONE|pulse).*' "$work/$target.log" | tail -1)"
  else
    echo "FAULT $target: see $work/$target.log and $artifacts"
    return 1
  fi
}
export -f run_one
export seconds bin work root

status=0
xargs -P "$jobs" -I{} bash -c 'run_one {}' <"$bin/targets.txt" || status=1
exit $status
