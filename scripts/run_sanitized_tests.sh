#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer (leak check on) into
# build-asan/ and runs it. Benchmarks are not built. The suites labelled "window", which drive Qt Quick
# windows, stay with the normal build and are not even built here: their reports stop inside Qt Quick's
# renderer and their timed clicks miss at sanitizer speed. So does the engine stand-in's connection-flood
# test, whose 401 answers race the stand-in's close at that speed. Debug information is line tables only
# (-g1), which is what the sanitizers' reports print, to keep the build's size down.
set -euo pipefail
cd "$(dirname "$0")/.."
ASAN_DIR=${ASAN_DIR:-build-asan}
if [ ! -f "$ASAN_DIR/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLOVERA_SANITIZE=ON \
    -DPLOVERA_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" "${launcher[@]}"
fi
cmake --build "$ASAN_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_CONTROLS_STYLE=Basic
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$(nproc)" --timeout 900 -LE window \
  -E '^(test_korvex_engine_connections|lint_.*)$'
