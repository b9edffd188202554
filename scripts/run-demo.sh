#!/usr/bin/env bash
# Installs what is missing, builds the updater and runs it inside a fresh
# simulated appliance: what a newcomer sees first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh normal >/dev/null
bin=build/normal/bin
root=scripts/demo/root
prog=/usr/vexa/bin/updater

echo "=== a normal update of a sample patch on a simulated x86 appliance still on build 2000 ==="
"$bin/vexasim_demo_update"
echo
echo "=== updater -h ==="
"$bin/vexasim_run" --tree "$root" --updater "$prog" -- "$prog" -h || true
echo
echo "=== updater -c before_service_start -p /etc.defaults/VERSION (an appliance upgraded from build 4401) ==="
echo "(a thin tree: it has no smb.conf, time zone or network interface, so the steps that need them fail and the run ends with 255)"
"$bin/vexasim_run" --tree "$root" --updater "$prog" -- "$prog" -c before_service_start -p /etc.defaults/VERSION || true
echo
