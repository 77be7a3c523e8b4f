#!/bin/sh
# Starts the host in a network namespace of its own, so it reaches nothing but what this script
# lets through. The WebDriver's inspector connection is always relayed in (the WebDriver sets
# WEBKIT_INSPECTOR_SERVER=127.0.0.1:PORT). With N6_E2E_SERVICE_PORT set, the namespace also has a
# default route (a tunnel device nobody reads) and the clinic service's port is relayed in, until
# the test takes both away (N6_E2E_NETNS_PIDFILE receives the namespace's process id for nsenter).
# N6_E2E_HOST_BINARY names the host.
set -eu
here=$(dirname "$0")
relay="$here/inspectorRelay.mjs"
port=${WEBKIT_INSPECTOR_SERVER##*:}
sockets=$(mktemp -d "${TMPDIR:-/tmp}/n6-netns-XXXXXX")
node "$relay" listen-tcp "$port" "$sockets/inspector.sock" </dev/null >/dev/null 2>&1 &
relays=$!
if [ -n "${N6_E2E_SERVICE_PORT:-}" ]; then
  node "$relay" listen-unix "$sockets/service.sock" "$N6_E2E_SERVICE_PORT" </dev/null >/dev/null 2>&1 &
  relays="$relays $!"
  echo $! > "${N6_E2E_NETNS_PIDFILE}.relay"
fi
unshare --net --kill-child -- sh -c '
  relay=$1 sockets=$2 port=$3
  shift 3
  ip link set lo up
  if [ -n "${N6_E2E_SERVICE_PORT:-}" ]; then
    ip tuntap add dev n6net mode tun
    ip addr add 10.200.0.1/24 dev n6net
    ip link set n6net up
    ip route add default via 10.200.0.2 dev n6net
    node "$relay" listen-tcp "$N6_E2E_SERVICE_PORT" "$sockets/service.sock" </dev/null >/dev/null 2>&1 &
    echo $$ > "$N6_E2E_NETNS_PIDFILE"
  fi
  node "$relay" listen-unix "$sockets/inspector.sock" "$port" </dev/null >/dev/null 2>&1 &
  exec "$N6_E2E_HOST_BINARY" "$@"
' sh "$relay" "$sockets" "$port" "$@" &
host=$!
trap 'kill $host $relays 2>/dev/null || true; rm -rf "$sockets"' EXIT INT TERM
wait $host
