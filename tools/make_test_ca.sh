#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate for the
# local ZEL stand-in (tools/zel_standin.py), for tests and the demo only.
#
# Usage: make_test_ca.sh DIR [--with-untrusted]
#
# Writes into DIR:
#   ca.pem      test CA certificate (clients trust this file)
#   ca.key      test CA private key
#   server.pem  server certificate signed by the test CA, valid for
#               IP:127.0.0.1 and DNS:localhost
#   server.key  server private key
# With --with-untrusted it also writes the same four files into
# DIR/untrusted/, made from a second, unrelated CA: a server using
# DIR/untrusted/server.pem must be refused by a client that trusts
# DIR/ca.pem only.
#
# Keys are ECDSA P-256, signatures SHA-256, certificates valid for 30 days.
# Idempotent: files that exist, match each other and stay valid for at least
# one more day are kept; otherwise the whole set in that folder is made anew.
# Concurrent runs on the same DIR are serialised with flock when available.
set -euo pipefail

usage() {
  echo "usage: $0 DIR [--with-untrusted]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
case $1 in
  -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) usage ;;
esac
dir=$1
shift
with_untrusted=0
for arg in "$@"; do
  case $arg in
    --with-untrusted) with_untrusted=1 ;;
    *) usage ;;
  esac
done

command -v openssl >/dev/null || { echo "$0: openssl not found" >&2; exit 1; }

days=30
min_left=86400   # regenerate when less than a day of validity is left

# Print the public key of a private key file / of a certificate file.
pubkey_of_key() { openssl pkey -in "$1" -pubout 2>/dev/null; }
pubkey_of_cert() { openssl x509 -in "$1" -noout -pubkey 2>/dev/null; }

# Returns 0 when the four files in $1 form a usable, still valid set.
set_is_valid() {
  local d=$1 f san
  for f in ca.pem ca.key server.pem server.key; do
    [ -s "$d/$f" ] || return 1
  done
  openssl x509 -in "$d/ca.pem" -noout -checkend "$min_left" >/dev/null 2>&1 || return 1
  openssl x509 -in "$d/server.pem" -noout -checkend "$min_left" >/dev/null 2>&1 || return 1
  openssl verify -CAfile "$d/ca.pem" "$d/server.pem" >/dev/null 2>&1 || return 1
  [ "$(pubkey_of_key "$d/ca.key")" = "$(pubkey_of_cert "$d/ca.pem")" ] || return 1
  [ "$(pubkey_of_key "$d/server.key")" = "$(pubkey_of_cert "$d/server.pem")" ] || return 1
  san=$(openssl x509 -in "$d/server.pem" -noout -ext subjectAltName 2>/dev/null) || return 1
  case $san in *"IP Address:127.0.0.1"*) ;; *) return 1 ;; esac
  case $san in *"DNS:localhost"*) ;; *) return 1 ;; esac
  return 0
}

new_key() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
    -pkeyopt ec_param_enc:named_curve -out "$1" 2>/dev/null
  chmod 600 "$1"
}

# make_set DIR ORGANISATION: makes CA and server certificate in DIR.
make_set() {
  local d=$1 org=$2 tmp serial
  mkdir -p "$d"
  tmp=$(mktemp -d "$d/.new.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" RETURN

  cat >"$tmp/openssl.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF

  new_key "$tmp/ca.key"
  openssl req -config "$tmp/openssl.cnf" -x509 -new -key "$tmp/ca.key" -sha256 \
    -days "$days" -subj "/O=$org/CN=$org CA" -extensions ca_ext \
    -set_serial "0x$(openssl rand -hex 16)" -out "$tmp/ca.pem"

  new_key "$tmp/server.key"
  openssl req -config "$tmp/openssl.cnf" -new -key "$tmp/server.key" -sha256 \
    -subj "/O=$org/CN=localhost" -out "$tmp/server.csr"
  serial="0x$(openssl rand -hex 16)"
  openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" \
    -set_serial "$serial" -days "$days" -sha256 \
    -extfile "$tmp/openssl.cnf" -extensions server_ext -out "$tmp/server.pem" 2>/dev/null
  chmod 644 "$tmp/ca.pem" "$tmp/server.pem"

  set_is_valid "$tmp" || { echo "$0: generated certificates do not verify" >&2; return 1; }
  # Keys first, certificates last: a reader that sees a new certificate also
  # sees its key.
  mv -f "$tmp/ca.key" "$d/ca.key"
  mv -f "$tmp/server.key" "$d/server.key"
  mv -f "$tmp/ca.pem" "$d/ca.pem"
  mv -f "$tmp/server.pem" "$d/server.pem"
}

ensure_set() {
  local d=$1 org=$2
  if set_is_valid "$d"; then
    echo "make_test_ca: reusing $d"
  else
    make_set "$d" "$org"
    echo "make_test_ca: made $d"
  fi
}

mkdir -p "$dir"
if command -v flock >/dev/null; then
  exec 9>"$dir/.lock"
  flock 9
fi

ensure_set "$dir" "Pelodex Test"
if [ "$with_untrusted" -eq 1 ]; then
  ensure_set "$dir/untrusted" "Pelodex Untrusted Test"
fi
