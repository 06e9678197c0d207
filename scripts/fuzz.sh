#!/usr/bin/env bash
# scripts/fuzz.sh [--short SECONDS] [--runs N] [TARGET...]
# Builds the libFuzzer targets in fuzz/ with clang and runs each one in turn, one process at low
# priority: by default to 1,000,000 executions, with --short for a few seconds each (the test run).
# Prints executions, findings and coverage (cov/ft) per target; exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${ZELVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
runs=1000000
seconds=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --short) seconds="${2:-5}"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(fuzz_bridge_message fuzz_asset_serving fuzz_instance_payload fuzz_outward_url fuzz_signature fuzz_json_reader
    fuzz_instance_socket fuzz_update_response fuzz_copy_data_payload)
fi

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZELVO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${ZELVO_JOBS:-2}" --target "${targets[@]}" >/dev/null

failed=0
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$target"
  corpus="$build/corpus/$target"      # what the run adds; the seeds in the repository stay as they are
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  # A target's dictionary (fuzz/dict/<target>.dict), when it has one: the tokens its input is made of.
  dictionary=()
  if [ -f "$root/fuzz/dict/$target.dict" ]; then dictionary=(-dict="$root/fuzz/dict/$target.dict"); fi
  limit=(-runs="$runs")
  if [ -n "$seconds" ]; then limit=(-max_total_time="$seconds"); fi
  log="$build/findings/$target.log"
  status=0
  nice -n 10 "$build/fuzz/$target" "${limit[@]}" "${dictionary[@]}" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  # The coverage reached: libFuzzer's last status line ("... cov: N ft: M ...").
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  echo "$target: ${executions:-?} executions, $found findings${coverage:+, $coverage}"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    tail -30 "$log"
  fi
done
exit "$failed"
