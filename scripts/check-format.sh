#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file differs from what clang-format makes of it with
# the repository's .clang-format. Lists each deviation; fix with `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
    echo "check-format: $CLANG_FORMAT not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no files"
    exit 0
fi
if printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" --dry-run --Werror --style=file; then
    echo "check-format: ${#files[@]} files formatted"
else
    echo "check-format: files above differ from .clang-format (clang-format -i FILE)" >&2
    exit 1
fi
