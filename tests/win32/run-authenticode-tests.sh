#!/usr/bin/env bash
# tests/win32/run-authenticode-tests.sh BUILD_DIR: Authenticode signatures of the Windows release, with
# a throwaway test CA made for the run (tests/win32/make-code-signing-ca.sh):
#   1. packaging/windows/make-installer.sh without a certificate: one warning line, nothing signed;
#      with half the settings: it stops.
#   2. with the test certificate: `osslsigncode verify` against the test CA accepts the setup, refuses
#      it against any other CA and once one byte of it changed; the release statement, the .sha256
#      file and the signed setup agree.
#   3. the signed setup installs under Wine (null driver); the program and the uninstaller it leaves
#      behind verify, WebView2Loader.dll is Microsoft's file as the build shipped it; the uninstaller
#      removes the copy.
#   4. a PKCS#12 file with its password signs too; a wrong password signs nothing.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: run-authenticode-tests.sh BUILD_DIR}" && pwd)"
make_installer="$repo/packaging/windows/make-installer.sh"
sign="$repo/packaging/windows/authenticode-sign.sh"

# shellcheck source=scripts/lib/wine-suite.sh
source "$repo/scripts/lib/wine-suite.sh"
# No desktop menu entries on the machine running the tests for the shortcut the installer makes.
WINEDLLOVERRIDES+=";winemenubuilder.exe=d"
unset ZELVO_AUTHENTICODE_CERT ZELVO_AUTHENTICODE_KEY ZELVO_AUTHENTICODE_PKCS12 ZELVO_AUTHENTICODE_PASSWORD
unset ZELVO_AUTHENTICODE_TIMESTAMP_URL
fails() { ! "$@"; }
failed_unchanged() { [[ "$1" -ne 0 ]] && cmp -s "$2" "$3"; }  # failed_unchanged EXIT_CODE FILE ORIGINAL
failed_without() { [[ "$1" -ne 0 && ! -e "$2" ]]; }  # failed_without EXIT_CODE FILE: failed, FILE not made
ca="$scratch/ca"
bash "$repo/tests/win32/make-code-signing-ca.sh" "$ca"
verifies() { osslsigncode verify -CAfile "$ca/ca.pem" -in "$1" >"$scratch/verify.out" 2>&1; }
version="$(sed -n 's/^version=//p' "$build/release-facts.txt")"

echo "== without a certificate"
bash "$make_installer" "$build" "$scratch/unsigned" >/dev/null 2>"$scratch/unsigned.err"
check "one warning line says the release is unsigned ($(cat "$scratch/unsigned.err"))" \
  test "$(grep -c 'no code-signing certificate' "$scratch/unsigned.err")" -eq 1
check "the unsigned setup has no signature" fails verifies "$scratch/unsigned/zelvo-vpn-$version-setup.exe"
rc=0
ZELVO_AUTHENTICODE_CERT="$ca/signer.pem" bash "$make_installer" "$build" "$scratch/half" >/dev/null 2>"$scratch/half.err" || rc=$?
check "a certificate without its key stops the packing (exit $rc: $(cat "$scratch/half.err"))" \
  failed_without "$rc" "$scratch/half/zelvo-vpn-$version-setup.exe"

echo "== with the test certificate"
out="$scratch/signed"
installer="$(ZELVO_AUTHENTICODE_CERT="$ca/signer.pem" ZELVO_AUTHENTICODE_KEY="$ca/signer.key" \
  bash "$make_installer" "$build" "$out" 2>"$scratch/signed.err" | tail -n1)"
check "no warning about a missing certificate" fails grep -q 'no code-signing certificate' "$scratch/signed.err"
check "the setup verifies against the test CA" verifies "$installer"
check "its digest is SHA-256" grep -q 'Message digest algorithm  : SHA256' "$scratch/verify.out"
check "it is signed by the test publisher" grep -q 'Subject: /CN=Zelvo VPN Test Publisher' "$scratch/verify.out"
check "it does not verify against other roots" \
  fails osslsigncode verify -CAfile /etc/ssl/certs/ca-certificates.crt -in "$installer" >/dev/null 2>&1
changed="$scratch/changed-setup.exe"
cp "$installer" "$changed"
offset=$(($(stat -c %s "$changed") / 2))
byte="$(od -An -tu1 -j"$offset" -N1 "$changed" | tr -d ' ')"
printf '%b' "\\x$(printf %02x $((byte ^ 1)))" | dd of="$changed" bs=1 seek="$offset" conv=notrunc status=none
check "a setup with one byte changed after signing fails verification" fails verifies "$changed"
statement="$(cat "$installer.statement.txt")"
check "the release statement names the signed setup's size and SHA-256" contains "$statement" "
size $(stat -c %s "$installer")
sha256 $(sha256sum "$installer" | cut -d' ' -f1)"
check "the .sha256 file matches the signed setup" bash -c "cd '$out' && sha256sum -c --quiet zelvo-vpn-$version-setup.exe.sha256"

echo "== the signed setup under Wine"
fresh_prefix null
rc=0
wine "$installer" /S || rc=$?
check "the signed setup installs silently (exit $rc)" test "$rc" -eq 0
local_data="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)"
programs="${local_data%/}/Programs/Zelvo VPN"
check "the installed program verifies" verifies "$programs/zelvo-vpn.exe"
check "the installed uninstaller verifies" verifies "$programs/uninstall.exe"
check "WebView2Loader.dll is the build's, byte for byte (Microsoft's signature untouched)" \
  cmp -s "$programs/WebView2Loader.dll" "$build/WebView2Loader.dll"
wine "$programs/uninstall.exe" /S || true
for _ in $(seq 120); do [[ -e "$programs/zelvo-vpn.exe" ]] || break; sleep 0.5; done
check "the signed uninstaller removes the program" test ! -e "$programs/zelvo-vpn.exe"

echo "== a PKCS#12 file"
cp "$build/zelvo-vpn.exe" "$scratch/p12.exe"
ZELVO_AUTHENTICODE_PKCS12="$ca/signer.p12" ZELVO_AUTHENTICODE_PASSWORD="$(cat "$ca/signer.p12.password")" \
  bash "$sign" "$scratch/p12.exe"
check "signed with the PKCS#12 file and its password, it verifies" verifies "$scratch/p12.exe"
cp "$build/zelvo-vpn.exe" "$scratch/wrong.exe"
rc=0
ZELVO_AUTHENTICODE_PKCS12="$ca/signer.p12" ZELVO_AUTHENTICODE_PASSWORD="not the password" \
  bash "$sign" "$scratch/wrong.exe" 2>/dev/null || rc=$?
check "a wrong password fails (exit $rc) and leaves the file as it was" \
  failed_unchanged "$rc" "$scratch/wrong.exe" "$build/zelvo-vpn.exe"

[[ "$failures" -eq 0 ]]
