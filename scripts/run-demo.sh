#!/usr/bin/env bash
# Installs what is missing, builds the updater and runs it inside a fresh
# simulated appliance: what a newcomer sees first. The demonstration ends
# with its summary. Only the two programs it runs are built, with the
# updater and the simulated appliance's tools they need; the test command
# (scripts/run-tests.sh) builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh normal vexasim_run vexasim_demo_update vexasim_kill_point >/dev/null
bin=build/normal/bin
root=scripts/demo/root
prog=/usr/vexa/bin/updater

echo "=== updater -h ==="
"$bin/vexasim_run" --tree "$root" --updater "$prog" -- "$prog" -h || true
echo
echo "=== a normal update of a sample patch on a simulated x86 appliance still on build 2000, then its next boot ==="
"$bin/vexasim_demo_update"
