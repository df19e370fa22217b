#!/usr/bin/env bash
# Makes a throwaway certificate authority and one server certificate signed by it, for the
# hosts in $LRK_SANDBOX_HOSTS plus localhost and 127.0.0.1. Writes ca.pem, server.pem, server.key.
set -euo pipefail
dir="$1"
cd "$dir"
san="DNS:localhost,IP:127.0.0.1"
for h in ${LRK_SANDBOX_HOSTS:-}; do san="$san,DNS:$h"; done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=larkfold test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=larkfold test server" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" >ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile ext.cnf -out server.pem 2>/dev/null
rm -f server.csr ext.cnf ca.srl
