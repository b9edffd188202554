#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from .clang-format: the
# tree is checked whole, so that a clean clone gives the same answer as a
# working copy, whatever was changed last. Prints the lines that differ.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || { echo "format check: $format is missing (scripts/install-deps.sh)" >&2; exit 1; }
if ! git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 -r "$format" --style=file --dry-run -Werror; then
    echo "format check: the files above differ from .clang-format ($format -i FILE)" >&2
    exit 1
fi
