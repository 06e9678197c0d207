#!/usr/bin/env bash
# tests/win32/make-code-signing-ca.sh FOLDER: a throwaway test CA and a code-signing certificate it
# issued, made afresh for one test run (nothing of it is kept or committed):
#   FOLDER/ca.pem                    the test root
#   FOLDER/signer.pem, signer.key    the code-signing certificate (extended key usage codeSigning)
#   FOLDER/signer.p12                both as PKCS#12, with the password in FOLDER/signer.p12.password
set -euo pipefail
folder="${1:?usage: make-code-signing-ca.sh FOLDER}"
mkdir -p "$folder"
cd "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Zelvo VPN Test Code Signing Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Zelvo VPN Test Publisher" 2>/dev/null
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 -extfile signer.ext 2>/dev/null
openssl rand -hex 12 >signer.p12.password
openssl pkcs12 -export -in signer.pem -inkey signer.key -out signer.p12 -passout file:signer.p12.password
rm -f signer.csr signer.ext ca.srl
