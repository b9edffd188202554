#!/usr/bin/env bash
# Configures and builds one configuration: normal (default) or sanitize.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-normal}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
