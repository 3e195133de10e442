#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Plovera needs.
# Idempotent: it asks apt only for what is missing and refreshes the package lists once.
set -euo pipefail

PACKAGES=(
  cmake ninja-build pkg-config g++ git dbus dbus-x11 xdg-utils
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  qml6-module-qtqml-models qml6-module-qttest qt6-declarative-dev-tools
  qt6-websockets-dev qml6-module-qtwebsockets qt6-svg-dev qt6-httpserver-dev qt6-multimedia-dev
  qt6-shadertools-dev qt6-shader-baker
  qcoro-qt6-dev libsecp256k1-dev libssl-dev qtkeychain-qt6-dev libqrencode-dev libzxing-dev
  libprotobuf-dev protobuf-compiler libgrpc++-dev protobuf-compiler-grpc python3-mnemonic
  fonts-noto-cjk fonts-inter xvfb xauth gnome-keyring libsecret-1-0 clang-format
  qml6-module-qtqml qml6-module-qt5compat-graphicaleffects
  g++-mingw-w64-x86-64 wine64
  ffmpeg libglib2.0-dev libglib2.0-bin
  at-spi2-core python3-pyatspi python3-gi xdotool xclip
  chromium chromium-driver python3-selenium
  dpkg-dev fakeroot file lintian appstream desktop-file-utils strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The WalletConnect interop tests run peers built on the official JavaScript SDK with node: node and
# npm come from Debian's packages unless the machine already has them, and the pinned SDK is
# installed into the tests' own folder from its lock file.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing nodejs npm"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
WC_PEERS="$(cd "$(dirname "$0")/.." && pwd)/tests/wc/js"
if [ ! -f "$WC_PEERS/node_modules/.package-lock.json" ] || \
   ! cmp -s "$WC_PEERS/package-lock.json" "$WC_PEERS/node_modules/.plovera-lock"; then
  echo "setup: installing the WalletConnect SDK test peers"
  (cd "$WC_PEERS" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
  cp "$WC_PEERS/package-lock.json" "$WC_PEERS/node_modules/.plovera-lock"
fi
