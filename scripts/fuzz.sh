#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for
# SECONDS (default 60) on a fresh copy of its seed corpus, then prints per
# target the inputs executed and whether it found a crash, a hang, a leak or
# a memory blow-up. Exits non-zero when any target did.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 line section
#
# TARGET names a target without its "_fuzz" ending; by default every target
# runs, one after the other. The inputs that failed are kept in
# build/fuzz/run/<target>/ (crash-*, timeout-*, leak-*, oom-*); once fixed,
# copy each into the target's corpus folder as a regression seed.
# VEXA_FUZZ_NO_BUILD=1 skips the build (for several runs side by side).
# Targets that enter the simulated appliance need root.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

if [ "${VEXA_FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
fi

mapfile -t sources < <(find fuzz -name '*_fuzz.cpp' | sort)
wanted=("$@")
failed=0
printf '%-20s %14s  %s\n' target executions result
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  short=${name%_fuzz}
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$short"; then
    continue
  fi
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
    failed=1
    printf '%-20s %14s  FOUND %s (exit %d, see %s/log)\n' "$short" "${execs:-?}" "${found:-a failure}" "$status" "$run"
  else
    printf '%-20s %14s  clean\n' "$short" "${execs:-?}"
  fi
done
exit "$failed"
