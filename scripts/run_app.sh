#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Plovera against the local stand-ins.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run_app: no display found, starting under Xvfb"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$BUILD_DIR/main/plovera" "$@"
fi
exec "$BUILD_DIR/main/plovera" "$@"
