#!/bin/sh
# Runs the given test inside a private D-Bus session with an unlocked gnome-keyring (Secret Service).
# When no bus or keyring can be started, the test runs anyway and skips its keychain cases.
test_binary="$1"
shift
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    PLOVERA_KEYRING=none exec "$test_binary" "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/plovera-keyring.XXXXXX")
mkdir -p "$root/home" "$root/data" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime"
dbus-run-session -- sh -c '
    if out=$(printf plovera-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null); then
        eval "$out"
        export PLOVERA_KEYRING=session
    else
        export PLOVERA_KEYRING=none
    fi
    exec "$0" "$@"' "$test_binary" "$@"
rc=$?
rm -rf "$root"
exit $rc
