#!/usr/bin/env bash
# Runs a command in a private network and mount namespace that stands in for the internet:
#  - only a loopback interface, so nothing leaves the machine and every port is free;
#  - the product's hosts resolve to 127.0.0.1 through a private /etc/hosts;
#  - a throwaway test certificate authority is trusted through a private copy of the system
#    CA bundle, and $LRK_TLS_DIR holds the server certificate and key signed by it.
# Nothing on the machine changes: the bind mounts vanish with the namespace.
# Usage: sandbox.sh COMMAND [ARGS...]   (needs root, or unprivileged user namespaces)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${LRK_IN_SANDBOX:-}" != "1" ]; then
  [ "$(id -u)" -eq 0 ] || set -- --map-root-user "$@"
  export LRK_IN_SANDBOX=1
  if [ "$1" = "--map-root-user" ]; then
    shift
    exec unshare --map-root-user --mount --net --fork "$0" "$@"
  fi
  exec unshare --mount --net --fork "$0" "$@"
fi

ip link set lo up
# Name lookups that ask only for address families the machine can reach (AI_ADDRCONFIG, as the
# web engine's resolver does) find nothing on a loopback-only machine. A veth pair whose both
# ends stay inside this namespace gives it an address of the documentation range; no packet
# ever leaves the namespace.
ip link add lrk0 type veth peer name lrk1
ip addr add 192.0.2.1/32 dev lrk0
ip link set lrk0 up
ip link set lrk1 up

work="$(mktemp -d "${TMPDIR:-/tmp}/lrk-sandbox.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LRK_TLS_DIR="$work/tls"
mkdir -p "$LRK_TLS_DIR"
"$here/make_test_ca.sh" "$LRK_TLS_DIR" >/dev/null

cat /etc/ssl/certs/ca-certificates.crt "$LRK_TLS_DIR/ca.pem" >"$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

{
  echo "127.0.0.1 localhost"
  echo "::1 localhost"
  for h in ${LRK_SANDBOX_HOSTS:-}; do echo "127.0.0.1 $h"; done
} >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# X servers put their socket files in /tmp/.X11-unix, which every namespace shares. Another
# sandbox's server with the same display number would replace this one's socket, and the web
# engine's sandbox reaches the X server through that file only (the abstract socket belongs to
# the network namespace it leaves): a private folder keeps the file this sandbox's own.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

"$@"
