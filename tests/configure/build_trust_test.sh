#!/usr/bin/env bash
# What a build folder trusts across configures: the demo's keys and certificates come only with
# -DZELVO_DEMO_TRUST=ON on the command line, and a Release configure refuses them however they came
# into the cache (a test configure before it in the same folder, a copy of a demo file elsewhere, the
# demo's key by value). Then the release script: no signing key and no --unsigned stops it before
# anything is built. Configures only (a few seconds each), nothing is built.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
build="$scratch/build"
demo_key="$(tr -d '\n' <"$repo/demo/certs/update-signing-key.pub.b64")"
# The demo's root with other line endings, inside a bundle, under another name.
{ head -n 40 /etc/ssl/certs/ca-certificates.crt; sed 's/$/\r/' "$repo/demo/certs/test-ca.pem"; } >"$scratch/bundle.pem"

failures=0
check() {  # check WHAT COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
cached() {  # cached NAME: the folder's cached value
  sed -n -E "s/^$1:[A-Z]+=(.*)$/\1/p" "$build/CMakeCache.txt"
}

# Each row, in order on the same folder: outcome (ok|refused), what the refusal must name, options.
cases=(
  "ok||-DZELVO_TESTING=ON -DZELVO_DEMO_TRUST=ON"
  "refused|ZELVO_TRUSTED_DEV_CERT=$repo/demo/certs/server.pem|-DCMAKE_BUILD_TYPE=Release -DZELVO_TESTING=OFF"
  "refused|ZELVO_UPDATE_PUBLIC_KEY=$demo_key|-DCMAKE_BUILD_TYPE=Release -DZELVO_TRUSTED_DEV_CERT= -DZELVO_EXTRA_ROOT_CA="
  "refused|ZELVO_EXTRA_ROOT_CA=$scratch/bundle.pem (the demo's test-ca.pem)|-DCMAKE_BUILD_TYPE=Release -DZELVO_UPDATE_PUBLIC_KEY= -DZELVO_EXTRA_ROOT_CA=$scratch/bundle.pem"
  "refused|ZELVO_DEMO_TRUST=ON is for demo and test builds|-DCMAKE_BUILD_TYPE=Release -DZELVO_EXTRA_ROOT_CA= -DZELVO_DEMO_TRUST=ON"
  "ok||-DCMAKE_BUILD_TYPE=Release -DZELVO_EXTRA_ROOT_CA= -DZELVO_UPDATE_PUBLIC_KEY=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="
  "ok||-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_DEMO_TRUST=ON"
  "ok||-DZELVO_DEMO_TRUST=OFF"
  "ok||-DCMAKE_BUILD_TYPE=Release"
)
step=0
for row in "${cases[@]}"; do
  step=$((step + 1))
  IFS='|' read -r outcome names options <<<"$row"
  read -r -a option_list <<<"$options"
  rc=0
  cmake -S "$repo" -B "$build" "${option_list[@]}" >"$scratch/out.txt" 2>&1 || rc=$?
  if [[ "$outcome" == ok ]]; then
    check "$step. configure with $options succeeds" test "$rc" -eq 0
  else
    check "$step. configure with $options is refused" test "$rc" -ne 0
    check "$step. the refusal names $names" grep -qF -- "$names" "$scratch/out.txt"
  fi
  [[ "$rc" -eq 0 || "$outcome" == ok ]] || continue
  check "$step. the switch is not kept in the cache" bash -c "! grep -q '^ZELVO_DEMO_TRUST:' '$build/CMakeCache.txt'"
  case "$step" in
    1 | 7)
      check "$step. the demo's trust is in the folder" test "$(cached ZELVO_TRUSTED_DEV_CERT)|$(cached ZELVO_EXTRA_ROOT_CA)|$(cached ZELVO_UPDATE_PUBLIC_KEY)" \
        == "$repo/demo/certs/server.pem|$repo/demo/certs/test-ca.pem|$demo_key" ;;
    8)
      check "$step. ZELVO_DEMO_TRUST=OFF takes the demo's values out" test "$(cached ZELVO_TRUSTED_DEV_CERT)|$(cached ZELVO_EXTRA_ROOT_CA)|$(cached ZELVO_UPDATE_PUBLIC_KEY)" == "||" ;;
  esac
  if [[ "$rc" -ne 0 ]]; then sed -n '1,20p' "$scratch/out.txt"; fi
done

# A test build without the switch trusts nothing of the demo's.
rm -rf "$build"
cmake -S "$repo" -B "$build" -DZELVO_TESTING=ON >"$scratch/out.txt" 2>&1
check "a test build without ZELVO_DEMO_TRUST trusts nothing of the demo's" \
  test "$(cached ZELVO_TRUSTED_DEV_CERT)|$(cached ZELVO_EXTRA_ROOT_CA)|$(cached ZELVO_UPDATE_PUBLIC_KEY)" == "||"

# The release script refuses to start without a signing key unless told to build an unsigned release.
rc=0
env -u ZELVO_RELEASE_SIGNING_KEY ZELVO_PACKAGE_BUILD_DIR="$scratch/release" \
  bash "$repo/scripts/package-windows.sh" "$scratch/out" >"$scratch/out.txt" 2>&1 || rc=$?
check "the release script without a signing key stops (exit $rc)" test "$rc" -eq 2
check "it names --unsigned" grep -qF -- "--unsigned" "$scratch/out.txt"
check "it built nothing" test ! -e "$scratch/release"

[[ "$failures" -eq 0 ]]
