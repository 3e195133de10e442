#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Plovera against the local network of
# stand-ins. The local network is started in the background when it does not answer yet; the last
# instance started by this script to exit stops a network that this script started (one that was
# already running is left running).
#
#   scripts/run_app.sh [--phone] [--no-build] [application arguments...]
#
# --phone     a second instance in the mobile layout (PLOVERA_OS=android) with a data folder of its
#             own ($PLOVERA_PHONE_DATA, default ~/.local/share/plovera-phone): its own preferences,
#             logs, temporary and runtime folders and its own secure store (a private D-Bus session
#             with its own keyring). It uses the same local network as the desktop instance.
# --no-build  skips the package check and the build (both already done).
# --installed starts the installed program (`plovera` on the PATH, e.g. from the Debian package)
#             instead of the build's; the local network still comes from the build.
#
# PLOVERA_LOCALNET_PORTS=free makes a network started here take free ports instead of the default
# ones (its client.ini names them), e.g. when another program holds one of those.
set -euo pipefail
cd "$(dirname "$0")/.."

PHONE=0
BUILD=1
INSTALLED=0
APP_ARGS=()
for arg in "$@"; do
  case "$arg" in
    --phone) PHONE=1 ;;
    --no-build) BUILD=0 ;;
    --installed) INSTALLED=1 ;;
    *) APP_ARGS+=("$arg") ;;
  esac
done

INSTALLED_APP=
if [ "$INSTALLED" -eq 1 ]; then
  INSTALLED_APP=$(command -v plovera) || { echo "run_app: Plovera is not installed (no plovera on the PATH)" >&2; exit 1; }
fi

if [ "$BUILD" -eq 1 ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
fi
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=${PLOVERA_LOCALNET_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plovera-localnet}
PHONE_DIR=${PLOVERA_PHONE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plovera-phone}
mkdir -p "$DATA_DIR/instances"

# The center's address from the network's own settings file (it may run on other ports), else the
# default port; the center answers every path under /vrek, so any HTTP answer means the network is up.
center_url() {
  local url=
  if [ -f "$DATA_DIR/client.ini" ]; then
    url=$(sed -n 's/^center_url=//p' "$DATA_DIR/client.ini" | head -n 1)
  fi
  echo "${url:-http://127.0.0.1:8081}"
}
answers() { curl -s -o /dev/null --max-time 2 "$(center_url)/vrek/datasource/-"; }
# The process may end while it is looked at: a missing /proc entry simply means "not the network".
is_localnet() {
  local cmd
  cmd=$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline") || return 1
  [[ "$cmd" == *plovera_localnet* ]]
}

# Every running instance of this script leaves its process id in the network's folder, so the
# network it started stays up while another instance still uses it.
echo $$ >"$DATA_DIR/instances/$$"
PRIVATE_RUNTIME=
on_exit() {
  [ -z "$PRIVATE_RUNTIME" ] || rm -rf "$PRIVATE_RUNTIME"
  rm -f "$DATA_DIR/instances/$$"
  local others=0 f pid
  for f in "$DATA_DIR"/instances/*; do
    [ -e "$f" ] || continue
    pid=${f##*/}
    if kill -0 "$pid" 2>/dev/null; then others=1; else rm -f "$f"; fi
  done
  [ -f "$DATA_DIR/localnet.pid" ] || return 0
  pid=$(cat "$DATA_DIR/localnet.pid")
  if [ "$others" -eq 1 ]; then
    echo "run_app: the local network stays up for the other instance"
    return 0
  fi
  if is_localnet "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do is_localnet "$pid" || break; sleep 0.1; done
  fi
  rm -f "$DATA_DIR/localnet.pid"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One instance at a time looks for the network and starts it.
exec 9>"$DATA_DIR/.start.lock"
flock 9
if answers; then
  echo "run_app: the local network already answers at $(center_url)"
else
  # In a session of its own: Ctrl-C in this terminal must not stop it under another instance.
  PORT_ARGS=()
  if [ "${PLOVERA_LOCALNET_PORTS:-}" = "free" ]; then
    for p in chain-rest chain-grpc center indexer faucet relay doh docs console; do PORT_ARGS+=("--$p-port" 0); done
  fi
  setsid "$BUILD_DIR/standins/localnet/plovera_localnet" --data "$DATA_DIR" "${PORT_ARGS[@]}" \
    >"$DATA_DIR/localnet.log" 2>&1 9>&- &
  LOCALNET_PID=$!
  echo "$LOCALNET_PID" >"$DATA_DIR/localnet.pid"
  for _ in $(seq 1 100); do
    if answers; then break; fi
    if ! kill -0 "$LOCALNET_PID" 2>/dev/null; then
      echo "run_app: the local network did not start:" >&2
      cat "$DATA_DIR/localnet.log" >&2
      rm -f "$DATA_DIR/localnet.pid"
      exit 1
    fi
    sleep 0.2
  done
  answers || { echo "run_app: the local network does not answer" >&2; exit 1; }
  echo "run_app: local network started (data in $DATA_DIR, log in $DATA_DIR/localnet.log)"
fi
flock -u 9

# The client's settings for this network: every address and the generated faucet token.
if [ -z "${PLOVERA_CONFIG:-}" ] && [ -f "$DATA_DIR/client.ini" ]; then
  export PLOVERA_CONFIG="$DATA_DIR/client.ini"
fi

# The accessibility bus of this session when accessibility is switched on in it (a screen reader
# runs), else nothing.
a11y_address() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-send >/dev/null || return 0
  /usr/bin/python3 -c 'import gi' 2>/dev/null || return 0
  local ask=(dbus-send --session --print-reply=literal --reply-timeout=2000)
  "${ask[@]}" --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.Bus 2>/dev/null | grep -q true || return 0
  local on=0 p
  for p in IsEnabled ScreenReaderEnabled; do
    if "${ask[@]}" --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
      string:org.a11y.Status "string:$p" 2>/dev/null | grep -q true; then on=1; fi
  done
  [ "$on" -eq 1 ] || return 0
  "${ask[@]}" --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' '
}

APP=("$(pwd)/$BUILD_DIR/main/plovera")
[ "${BUILD_DIR:0:1}" = "/" ] && APP=("$BUILD_DIR/main/plovera")
[ -z "$INSTALLED_APP" ] || APP=("$INSTALLED_APP")

if [ "$PHONE" -eq 1 ]; then
  # The phone's folders: Qt's data, configuration and cache folders, the temporary folder (the file
  # log) and the runtime folder all live below its data folder, owner only.
  mkdir -p "$PHONE_DIR"/{data,config,cache,runtime,tmp}
  chmod 700 "$PHONE_DIR" "$PHONE_DIR/runtime"
  RUNTIME_DIR="$PHONE_DIR/runtime"
  # The runtime folder holds local sockets (the keyring's "keyring/control" among them), whose path
  # has at most 107 bytes: below a data folder with a long path a private folder in /tmp serves,
  # removed again when this script ends.
  if [ $((${#RUNTIME_DIR} + 16)) -gt 100 ]; then # 16: "/keyring/control"
    PRIVATE_RUNTIME=$(mktemp -d /tmp/plovera-phone.XXXXXX)
    RUNTIME_DIR=$PRIVATE_RUNTIME
  fi
  export PLOVERA_OS=android XDG_DATA_HOME="$PHONE_DIR/data" XDG_CONFIG_HOME="$PHONE_DIR/config" \
    XDG_CACHE_HOME="$PHONE_DIR/cache" XDG_RUNTIME_DIR="$RUNTIME_DIR" TMPDIR="$PHONE_DIR/tmp"
  echo "run_app: phone instance (mobile layout) with its data in $PHONE_DIR"
  if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    # Its secure store: a keyring of its own in its data folder, in a D-Bus session of its own,
    # unlocked with a random password kept beside it (owner only).
    if [ ! -s "$PHONE_DIR/keyring-password" ]; then
      (umask 077; head -c 24 /dev/urandom | base64 >"$PHONE_DIR/keyring-password")
    fi
    # A screen reader of this session reaches the phone's window too: when accessibility is on
    # here, the private session is pointed at this session's accessibility bus.
    A11Y=$(a11y_address)
    APP=(dbus-run-session -- bash -c '
      eval "$(gnome-keyring-daemon --unlock --components=secrets <"$1/keyring-password")" >/dev/null
      # The keyring takes its name on the bus a moment after it answered: the application asks for
      # it at once, and a second keyring started for that request would find this one half up.
      gdbus wait --session --timeout 10 org.freedesktop.secrets
      if [ -n "$2" ]; then
        # The application looks for the accessibility bus once, as it starts: the bridge must
        # answer by then.
        exec 3< <(/usr/bin/python3 "$3" "$2" 2>/dev/null)
        read -r -t 10 _ <&3 || true
        exec 3<&-
      fi
      shift 3
      exec "$@"' _ "$PHONE_DIR" "$A11Y" "$(pwd)/scripts/a11y_bridge.py" "${APP[@]}")
  else
    echo "run_app: dbus-run-session or gnome-keyring-daemon is missing; the phone shares the session's keyring" >&2
  fi
fi

# A session bus that the start brings up (the phone's private one, or one D-Bus starts for a session
# without any) says on the terminal that it could not raise its open-file limit, which a process
# without that privilege never can: the line is dropped, everything else on the error output stays.
quiet() { "$@" 2> >(grep -v --line-buffered 'Failed to set fd limit' >&2); }

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run_app: no display found, starting under Xvfb"
  quiet xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "${APP[@]}" "${APP_ARGS[@]}" || status=$?
else
  quiet "${APP[@]}" "${APP_ARGS[@]}" || status=$?
fi
exit "$status"
