#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, in the normal
# and the sanitizer configuration (or only those named: normal, sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(normal sanitize)
for preset in "${presets[@]}"; do
  echo "=== $preset: build ==="
  bash scripts/build.sh "$preset"
  echo "=== $preset: tests ==="
  ctest --preset "$preset"
done
