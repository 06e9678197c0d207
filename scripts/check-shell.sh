#!/usr/bin/env bash
# scripts/check-shell.sh: every shell script of the tree (tracked or new, without what git ignores)
# through Debian's shellcheck, sourced helpers followed; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v shellcheck >/dev/null; then
  echo "shellcheck is missing: install it (scripts/install-deps.sh)"; exit 1
fi
mapfile -t scripts < <(git ls-files --cached --others --exclude-standard -- '*.sh' | sort -u |
  while read -r script; do [ -f "$script" ] && echo "$script"; done)
shellcheck --external-sources "${scripts[@]}"
echo "shell scripts: ${#scripts[@]} clean"
