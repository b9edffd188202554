#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for
# SECONDS (default 60) on a fresh copy of its seed corpus, then prints per
# target the inputs executed and whether it found a crash, a hang, a leak or
# a memory blow-up. Exits non-zero when any target did.
#
#   scripts/fuzz.sh [SECONDS] [-j N] [TARGET...]   e.g. scripts/fuzz.sh 600 -j 4 line section
#
# -j N runs N targets side by side (default 1, one after the other); each
# target is one process, so N is the number of cores the run takes.
# TARGET names a target without its "_fuzz" ending; by default every target
# runs. The inputs that failed are kept in build/fuzz/run/<target>/
# (crash-*, timeout-*, leak-*, oom-*); once fixed, copy each into the
# target's corpus folder as a regression seed.
# VEXA_FUZZ_NO_BUILD=1 skips the build (for several runs side by side).
# Targets that enter the simulated appliance need root.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
jobs=1
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=${2:?-j needs a number}; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    [0-9]*) seconds=$1; shift ;;
    *) wanted+=("$1"); shift ;;
  esac
done
case "$jobs" in
  '' | *[!0-9]* | 0) echo "fuzz.sh: -j takes a number of targets from 1 up" >&2; exit 2 ;;
esac

if [ "${VEXA_FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
fi

# The sanitizer keeps freed blocks from reuse (its quarantine, 256 MB by
# default), so a target that allocates a buffer for each input (a line
# reader's block) takes fresh pages for every input until that much is held,
# and on a virtual machine each fresh page costs more than the parse: 16 MB
# still holds every block an input frees until well after it ends. A
# caller's ASAN_OPTIONS come after and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# One target: its run folder gets a fresh corpus, the log and what failed;
# its result line goes to the folder's "result" for the table below.
run_target() {
  local src=$1 seconds=$2
  local name short corpus run status execs found
  name=$(basename "$src" .cpp)
  short=${name%_fuzz}
  corpus=$(dirname "$src")/corpus/$short
  run=build/fuzz/run/$short
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp -r "$corpus"/. "$run/corpus/"
  status=0
  # Relative paths only: a target that enters the simulated appliance keeps
  # this folder as its working folder but sees the appliance at "/".
  (cd "$run" && "../../fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix=./ corpus >log 2>&1) || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  found=$(cd "$run" && ls crash-* timeout-* leak-* oom-* slow-unit-* 2>/dev/null | tr '\n' ' ' || true)
  found=${found% }
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    printf '%-20s %14s  FOUND %s (exit %d, see %s/log)\n' "$short" "${execs:-?}" "${found:-a failure}" "$status" \
      "$run" >"$run/result"
  else
    printf '%-20s %14s  clean\n' "$short" "${execs:-?}" >"$run/result"
  fi
}

mapfile -t sources < <(find fuzz -name '*_fuzz.cpp' | sort)
selected=()
for src in "${sources[@]}"; do
  short=$(basename "$src" _fuzz.cpp)
  if [ ${#wanted[@]} -eq 0 ] || printf '%s\n' "${wanted[@]}" | grep -qx "$short"; then
    selected+=("$src")
  fi
done

running=0
for src in "${selected[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$src" "$seconds" &
  running=$((running + 1))
done
wait

failed=0
printf '%-20s %14s  %s\n' target executions result
for src in "${selected[@]}"; do
  result=build/fuzz/run/$(basename "$src" _fuzz.cpp)/result
  if [ ! -f "$result" ]; then
    printf '%-20s %14s  FOUND no result\n' "$(basename "$src" _fuzz.cpp)" '?'
    failed=1
    continue
  fi
  cat "$result"
  grep -q '  FOUND ' "$result" && failed=1
done
exit "$failed"
