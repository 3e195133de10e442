#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Plovera against the local network of
# stand-ins. The local network is started in the background when it does not answer yet and
# stopped again when the application exits (one that was already running is left running).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=${PLOVERA_LOCALNET_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plovera-localnet}

# The center answers every path under /vrek; any HTTP answer means the network is up.
answers() { curl -s -o /dev/null --max-time 2 "http://127.0.0.1:8081/vrek/datasource/-"; }

LOCALNET_PID=
stop_localnet() {
  if [ -n "$LOCALNET_PID" ]; then
    kill "$LOCALNET_PID" 2>/dev/null || true
    wait "$LOCALNET_PID" 2>/dev/null || true
  fi
}
trap stop_localnet EXIT

if answers; then
  echo "run_app: the local network already answers on 127.0.0.1:8081"
else
  mkdir -p "$DATA_DIR"
  "$BUILD_DIR/standins/localnet/plovera_localnet" --data "$DATA_DIR" >"$DATA_DIR/localnet.log" 2>&1 &
  LOCALNET_PID=$!
  for _ in $(seq 1 100); do
    if answers; then break; fi
    if ! kill -0 "$LOCALNET_PID" 2>/dev/null; then
      echo "run_app: the local network did not start:" >&2
      cat "$DATA_DIR/localnet.log" >&2
      LOCALNET_PID=
      exit 1
    fi
    sleep 0.2
  done
  answers || { echo "run_app: the local network does not answer" >&2; exit 1; }
  echo "run_app: local network started (data in $DATA_DIR, log in $DATA_DIR/localnet.log)"
fi

# The client's settings for this network: every address and the generated faucet token.
if [ -z "${PLOVERA_CONFIG:-}" ] && [ -f "$DATA_DIR/client.ini" ]; then
  export PLOVERA_CONFIG="$DATA_DIR/client.ini"
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run_app: no display found, starting under Xvfb"
  xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$BUILD_DIR/main/plovera" "$@" || status=$?
else
  "$BUILD_DIR/main/plovera" "$@" || status=$?
fi
exit "$status"
