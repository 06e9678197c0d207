#!/usr/bin/env bash
# scripts/build.sh BUILD_DIR [cmake -D options...]: configures and builds with two jobs (the page's
# build packages first).
set -euo pipefail
build_dir="$1"; shift
bash "$(dirname "$0")/page-deps.sh"
cmake -S "$(dirname "$0")/.." -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "${ZELVO_JOBS:-2}"
