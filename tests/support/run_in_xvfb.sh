#!/usr/bin/env bash
# Runs a program on an X display of its own: a fresh Xvfb that picks a free display number itself
# (-displayfd), so any number of these can start at once without two taking the same display, with
# its own authority cookie, and stopped again however the program ends.
#   run_in_xvfb.sh <program> [arguments...]
# The program's exit status is the script's; 125 when no X server could be started.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi
screen=${PLOVERA_XVFB_SCREEN:-1280x1024x24}
# The authority files live below the tests' own temporary folder when there is one: a test stopped
# by SIGKILL (a time-out) leaves them there rather than in the system's.
base=${PLOVERA_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base" && dir=$(mktemp -d "$base/plovera-xvfb.XXXXXX") || exit 125
xvfb=
child=
cleanup() {
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The server accepts every cookie of its authority file whatever display the entry names, so the
# cookie is written before the server has chosen its number; the clients' entry follows.
touch "$dir/server" "$dir/client"
cookie=$(mcookie 2>/dev/null || od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
if ! xauth -q -f "$dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"; then
  echo "run_in_xvfb: xauth failed" >&2
  exit 125
fi
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/server" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# The server writes its number once it takes connections; an early end closes the pipe instead.
number=
read -r -t 60 number <"$dir/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "run_in_xvfb: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 125
fi
export DISPLAY=":$number"
export XAUTHORITY="$dir/client"
if ! xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"; then
  echo "run_in_xvfb: xauth failed" >&2
  exit 125
fi
"$@" &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
