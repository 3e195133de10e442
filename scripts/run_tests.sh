#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless; window tests under Xvfb),
# then the sanitizer build of the test suite (scripts/run_sanitized_tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_CONTROLS_STYLE=Basic
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
# The same suite once more under AddressSanitizer + UndefinedBehaviorSanitizer with the leak check
# (PLOVERA_SKIP_SANITIZERS=1 leaves it out for a quick local run).
if [ "${PLOVERA_SKIP_SANITIZERS:-0}" != "1" ]; then
  bash scripts/run_sanitized_tests.sh
fi
