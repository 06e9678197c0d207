#!/usr/bin/env bash
# Makes the TEST-ONLY certificates and the update signing key used by the demo
# service and the tests. Never used by release builds. Run from this folder.
set -euo pipefail
cd "$(dirname "$0")"
openssl req -x509 -newkey rsa:2048 -nodes -days 7300 -sha256 \
  -subj "/CN=Zelvo Test Root CA (test only)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout test-ca-key.pem -out test-ca.pem
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=127.0.0.1" \
  -keyout server-key.pem -out server.csr
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n' > server.ext
openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca-key.pem -CAcreateserial \
  -days 7300 -sha256 -extfile server.ext -out server.pem
rm -f server.csr server.ext test-ca.srl
openssl genpkey -algorithm ed25519 -out update-signing-key.pem
# Base64 of the raw 32-byte public key: the value of the ZELVO_UPDATE_PUBLIC_KEY build setting.
openssl pkey -in update-signing-key.pem -pubout -outform DER | tail -c 32 | base64 > update-signing-key.pub.b64
