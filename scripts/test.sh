#!/usr/bin/env bash
# The one test command: installs what is needed, builds a test build and runs every suite:
# unit tests (CTest), page tests (Chromium) and program tests (the real program under Xvfb); then
# the Windows program's build and its suites under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${ZELVO_TEST_BUILD_DIR:-$root/build-test}"
# The demo service address the test build's page talks to.
export ZELVO_TEST_API_PORT="${ZELVO_TEST_API_PORT:-18443}"
# The service's second origin in the test build: the demo answers there too (a mirror).
export ZELVO_TEST_MIRROR_PORT="${ZELVO_TEST_MIRROR_PORT:-$((ZELVO_TEST_API_PORT + 10))}"

bash scripts/install-deps.sh
# The tests talk to the demo service: the build trusts the demo's certificates and update key.
bash scripts/build.sh "$build" -DZELVO_TESTING=ON -DZELVO_DEMO_TRUST=ON -DZELVO_WERROR=ON \
  -DZELVO_API_BASE="https://127.0.0.1:${ZELVO_TEST_API_PORT}" -DZELVO_API_MIRRORS="https://127.0.0.1:${ZELVO_TEST_MIRROR_PORT}"

echo "== layering (the gate's own cases first)"
bash tests/layering/check_layering_test.sh
bash scripts/check-layering.sh "$build"

echo "== what a build folder trusts (configures only)"
bash tests/configure/build_trust_test.sh

echo "== format"
bash scripts/check-format.sh

echo "== page sources: strict types and format"
(cd page && node_modules/.bin/tsc -p . && node_modules/.bin/prettier --check .)

echo "== shell scripts"
bash scripts/check-shell.sh

echo "== owned handles"
bash scripts/check-owned-handles.sh

echo "== benchmark build (the programs bench/compare.sh starts, built as it builds them)"
bash bench/compare.sh --build-only "${ZELVO_COMPARE_BUILD_DIR:-$build-compare}"

echo "== unit tests"
ctest --test-dir "$build" --output-on-failure -j 2

echo "== fuzz targets (a few seconds each, so they keep building)"
ZELVO_FUZZ_BUILD_DIR="${ZELVO_FUZZ_BUILD_DIR:-$build-fuzz}" bash scripts/fuzz.sh --short 3

echo "== node packages"
(cd tests && npm ci --no-audit --no-fund --loglevel=error)

export ZELVO_BUILD_DIR="$build"
export ZELVO_SOURCE_DIR="$root"

echo "== demo service tests"
node --test --test-concurrency=1 demo/

if compgen -G "tests/page/*.test.mjs" >/dev/null; then
  echo "== page tests"
  node --test --test-concurrency=1 tests/page/
fi

if compgen -G "tests/app/*.test.mjs" >/dev/null; then
  echo "== program tests"
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    node --test --test-concurrency=1 tests/app/
fi

echo "== Windows build and Wine suites"
bash scripts/test-windows.sh "${ZELVO_WINDOWS_TEST_BUILD_DIR:-$root/build-windows-test}"
