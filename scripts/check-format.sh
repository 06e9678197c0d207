#!/usr/bin/env bash
# scripts/check-format.sh [--fix]: every C and C++ source of the tree against .clang-format, with
# Debian's clang-format-14 (another version formats some constructs differently). Fails on the first
# difference and shows it; --fix rewrites the files in place instead.
# Build folders and node_modules are not part of the tree (git ignores them); nothing is vendored.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter="${ZELVO_CLANG_FORMAT:-clang-format-14}"
if ! command -v "$formatter" >/dev/null; then
  echo "$formatter is missing: install clang-format-14"; exit 1
fi

# Tracked files and new ones not yet added, without what .gitignore leaves out.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | sort -u | while read -r file; do [ -f "$file" ] && echo "$file"; done)

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 "$formatter" -i
  echo "format: rewrote ${#files[@]} files"
  exit 0
fi

if ! printf '%s\0' "${files[@]}" | xargs -0 -n 32 "$formatter" --dry-run --Werror; then
  echo "format: differs from .clang-format (fix with: bash scripts/check-format.sh --fix)"; exit 1
fi
echo "format: ok (${#files[@]} files)"
