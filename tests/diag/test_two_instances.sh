#!/usr/bin/env bash
# Two instances started at the same time by scripts/run_app.sh — the desktop one and the phone one
# (--phone) — against one local network keep everything apart: preferences, engine auth keys, file
# logs, runtime folders and secure stores; the network is shared, not started twice, and left
# running by both (neither script started it).
#   test_two_instances.sh <source dir> <build dir>
set -euo pipefail
SRC=$1
BUILD=$2
mkdir -p "${PLOVERA_TEST_TMP:-/tmp}"
T=$(mktemp -d "${PLOVERA_TEST_TMP:-/tmp}/two-instances.XXXXXX")
NET_PID=
cleanup() {
  if [ -n "$NET_PID" ]; then kill "$NET_PID" 2>/dev/null || true; wait "$NET_PID" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$T"/*.out; do echo "== $f" >&2; cat "$f" >&2; done; exit 1; }

ports=()
for o in chain-rest chain-grpc center indexer faucet relay doh; do ports+=("--$o-port" 0); done
"$BUILD/standins/localnet/plovera_localnet" --data "$T/net" "${ports[@]}" >"$T/net.out" 2>&1 &
NET_PID=$!
for _ in $(seq 1 100); do grep -q '^ready' "$T/net.out" && break; sleep 0.2; done
grep -q '^ready' "$T/net.out" || fail "the local network did not start"
CENTER=$(sed -n "s/^center: //p" "$T/net.out")
CENTER=${CENTER%/vrek}

mkdir -p "$T/home" "$T/desk"/{data,config,cache,runtime,tmp}
chmod 700 "$T/desk/runtime"
run() {
  env -u PLOVERA_CONFIG -u PLOVERA_OS -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$T/home" XDG_DATA_HOME="$T/desk/data" XDG_CONFIG_HOME="$T/desk/config" \
    XDG_CACHE_HOME="$T/desk/cache" XDG_RUNTIME_DIR="$T/desk/runtime" TMPDIR="$T/desk/tmp" \
    PLOVERA_LOCALNET_DATA="$T/net" PLOVERA_PHONE_DATA="$T/phone" BUILD_DIR="$BUILD" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Basic \
    bash "$SRC/scripts/run_app.sh" --no-build "$@"
}
run --quit-after-start=1500 >"$T/desktop.out" 2>&1 &
DESK=$!
run --phone --quit-after-start=1500 >"$T/phone.out" 2>&1 &
PHONE=$!
wait "$DESK" || fail "the desktop instance exited with $?"
wait "$PHONE" || fail "the phone instance exited with $?"

for who in desktop phone; do
  grep -q "already answers at $CENTER" "$T/$who.out" || fail "$who did not use the running network"
done
grep -q "phone instance" "$T/phone.out" || fail "the phone did not start as the phone"

DESK_PREFS="$T/desk/data/Plovera/preferences.ini"
PHONE_PREFS="$T/phone/data/Plovera/preferences.ini"
[ -f "$DESK_PREFS" ] || fail "no desktop preferences at $DESK_PREFS"
[ -f "$PHONE_PREFS" ] || fail "no phone preferences at $PHONE_PREFS"
key() { sed -n 's/^STORAGE_KEY_UUID=//p' "$1"; }
[ -n "$(key "$DESK_PREFS")" ] && [ -n "$(key "$PHONE_PREFS")" ] || fail "an engine auth key is missing"
[ "$(key "$DESK_PREFS")" != "$(key "$PHONE_PREFS")" ] || fail "both instances hold the same engine auth key"

for d in "$T/desk/tmp" "$T/phone/tmp"; do
  grep -q "env: " "$d/vrek/log_0.log" || fail "no file log in $d/vrek"
done
[ "$(stat -c %a "$T/phone/runtime")" = 700 ] || fail "the phone's runtime folder is not private"
if command -v gnome-keyring-daemon >/dev/null && command -v dbus-run-session >/dev/null; then
  [ -d "$T/phone/data/keyrings" ] || fail "the phone has no keyring of its own"
  [ ! -e "$T/desk/data/keyrings" ] || fail "the desktop used the phone's keyring folder"
  [ "$(stat -c %a "$T/phone/keyring-password")" = 600 ] || fail "the keyring password file is not private"
fi
[ -z "$(ls -A "$T/net/instances")" ] || fail "an instance record was left behind"
[ ! -e "$T/net/localnet.pid" ] || fail "a network record was left behind"
kill -0 "$NET_PID" 2>/dev/null || fail "a script stopped the network it did not start"
curl -s -o /dev/null --max-time 2 "$CENTER/vrek/datasource/-" || fail "the network stopped answering"
echo "two instances: separate data, one network"
