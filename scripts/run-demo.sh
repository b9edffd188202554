#!/usr/bin/env bash
# Installs what is missing, builds the updater and runs it inside a fresh
# simulated appliance: what a newcomer sees first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh normal >/dev/null
bin=build/normal/bin

echo "=== updater -h, in the simulated appliance ==="
"$bin/vexasim_run" --updater /volume1/upd@te/updater -- /volume1/upd@te/updater -h || true
