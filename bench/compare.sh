#!/usr/bin/env bash
# The launcher side by side with a bare WebKitGTK window of the same page: start-up, memory, serving,
# bridge and idle wake-ups in one table. Builds what it runs of a test build with the benchmarks in BUILD_DIR
# (default build-compare), then runs both programs interleaved in a fresh network namespace (no
# request leaves the machine) under a virtual X server and a session bus of their own.
#   bash bench/compare.sh [BUILD_DIR] [ROUNDS] [HIDDEN_SECONDS] [UNLOAD_CYCLES]
#   bash bench/compare.sh --build-only [BUILD_DIR]   (the build step alone; the test command runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [[ "${1:-}" == "--build-only" ]]; then
  build_only=1
  shift
fi
build="${1:-build-compare}"
rounds="${2:-5}"
hidden="${3:-60}"
cycles="${4:-30}"
# The page's service address: nothing listens there, in the namespace or outside it.
port="${ZELVO_TEST_API_PORT:-18443}"

# Only what the comparison runs: every program compare.mjs starts (compare_programs.mjs names them;
# each file is its target's name), the launcher's updater module and the served policy (the
# reference reads it).
# A test build for its marks and instance name, but trusting what a release build trusts: no demo
# server certificate (nothing answers at the service address, and setting up TLS for it would add a
# cost at start that users' builds do not have).
bash scripts/page-deps.sh
cmake -S . -B "$build" -DZELVO_TESTING=ON -DZELVO_BENCH=ON -DZELVO_API_BASE="https://127.0.0.1:${port}" \
  -DZELVO_DEMO_TRUST=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t programs < <(node bench/compare_programs.mjs)
targets=(zelvo-vpn-updater page_served_policy)
for program in "${programs[@]}"; do targets+=("$(basename "$program")"); done
cmake --build "$build" -j "${ZELVO_JOBS:-2}" --target "${targets[@]}"
build="$(cd "$build" && pwd)"
for program in "${programs[@]}"; do
  if [[ ! -x "$build/$program" ]]; then
    echo "compare.sh: the build made no $build/$program, which the benchmark starts" >&2
    exit 1
  fi
done
if ((build_only)); then
  echo "compare.sh: built ${#programs[@]} programs in $build"
  exit 0
fi

measure=(xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node bench/compare.mjs "$build" "$rounds" "$hidden" "$cycles")
if unshare -rn true 2>/dev/null; then
  exec unshare -rn bash -c 'ip link set lo up && exec "$@"' measure "${measure[@]}"
fi
echo "compare.sh: no network namespace here (unshare -rn refused); running beside the network" >&2
exec "${measure[@]}"
