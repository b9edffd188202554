#!/usr/bin/env bash
# Configures and builds one configuration: normal (default) or sanitize;
# only the targets named after it, or all of it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-normal}
shift $(($# > 0 ? 1 : 0))
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@"
else
    cmake --build --preset "$preset"
fi
