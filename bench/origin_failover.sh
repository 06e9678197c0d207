#!/usr/bin/env bash
# With the service's first origin dropping every connection: «Войти» → dashboard on a new user's first
# attempt and after a restart (bench/origin_failover.mjs), in the real window of a test build.
#   bash bench/origin_failover.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR (default build-test) is a test build as scripts/test.sh makes it: trusting the demo, with
# the mirror https://127.0.0.1:$((ZELVO_TEST_API_PORT + 10)); the demo service listens on both ports.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build-test}" && pwd)"
rounds="${2:-5}"
export ZELVO_BUILD_DIR="$build" ZELVO_SOURCE_DIR="$PWD"
export ZELVO_TEST_API_PORT="${ZELVO_TEST_API_PORT:-18443}"
export ZELVO_TEST_MIRROR_PORT="${ZELVO_TEST_MIRROR_PORT:-$((ZELVO_TEST_API_PORT + 10))}"
if ! grep -q "ZELVO_API_MIRRORS:STRING=https://127.0.0.1:${ZELVO_TEST_MIRROR_PORT}" "$build/CMakeCache.txt"; then
  echo "origin_failover.sh: $build is not a test build with the mirror https://127.0.0.1:${ZELVO_TEST_MIRROR_PORT}" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node bench/origin_failover.mjs "$rounds"
