#!/usr/bin/env python3
"""The installed application stands on its own.

Installs the build into a fresh prefix outside the source and build folders (`cmake --install`),
checks the layout, the desktop entry and the metainfo, starts the installed program against a local
network of stand-ins (offscreen) under strace until its start route has chosen the first screen,
and fails when the program touched any file of the source or build folder. Then makes the Debian
package (cpack) and checks its file list, its desktop entry, its computed dependencies and that
lintian finds no error in it.

    test_install.py <source dir> <build dir> [<cmake> <cpack>]
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

APP_ID = "app.plovera.Plovera"
DESKTOP = f"share/applications/{APP_ID}.desktop"
ICON = f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
ENGINE = "lib/plovera/packages/korvex/assets/brevox.dll"
MODULES = ["lib/plovera/libplovera_grpc.so", "lib/plovera/libplovera_camera.so"]
RUNPATH = "$ORIGIN/../lib/plovera"
# The start route writes this line just before it replaces its page by the desktop's first screen.
FIRST_SCREEN_LINE = " [I] isAuthenticated: false\n"

failures = []
CMAKE, CPACK = (sys.argv[3:5] if len(sys.argv) >= 5 else ["cmake", "cpack"])


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return ok


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


LIBC = ctypes.CDLL(None, use_errno=True)
IN_MODIFY, IN_MOVED_TO, IN_CREATE = 0x2, 0x80, 0x100


def wait_for(condition, timeout, path, process):
    """Checks `condition` each time a file in the folder of `path` (or in the nearest folder above it
    that exists yet) changes and when `process` ends, until it holds or `timeout` seconds have
    passed; answers its last value."""
    end = time.monotonic() + timeout
    changes = LIBC.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if changes < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    ended = os.pidfd_open(process.pid)
    try:
        while True:
            # Watched before `condition` looks, so that no change falls between the two.
            folder = os.path.dirname(path)
            while not os.path.isdir(folder):
                folder = os.path.dirname(folder)
            if LIBC.inotify_add_watch(changes, os.fsencode(folder), IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
            value = condition()
            left = end - time.monotonic()
            if value or left <= 0:
                return value
            select.select([changes, ended], [], [], left)
            try:
                os.read(changes, 65536)
            except BlockingIOError:
                pass
    finally:
        os.close(changes)
        os.close(ended)


def under(path, folders):
    real = os.path.realpath(path)
    return any(real == f or real.startswith(f + os.sep) for f in folders)


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        found += kids
        todo += kids
    return found


def check_layout(prefix):
    for rel in ["bin/plovera", ENGINE, DESKTOP, ICON, METAINFO] + MODULES:
        check(os.path.isfile(os.path.join(prefix, rel)), f"{rel} is not installed")
    # The executable searches its private folder only; the modules and the engine library nothing.
    for rel in ["bin/plovera", ENGINE] + MODULES:
        dynamic = run(["readelf", "-d", os.path.join(prefix, rel)]).stdout
        paths = re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]", dynamic)
        check(paths == ([RUNPATH] if rel == "bin/plovera" else []), f"{rel}'s library search path is {paths}")

    desktop = os.path.join(prefix, DESKTOP)
    v = run(["desktop-file-validate", desktop])
    check(v.returncode == 0 and not v.stdout.strip(), "desktop-file-validate: " + v.stdout + v.stderr)
    with open(desktop, encoding="utf-8") as f:
        entry = f.read()
    exec_line = re.search(r"^Exec=(.*)$", entry, re.M)
    check(exec_line and exec_line.group(1) == os.path.join(prefix, "bin/plovera"),
          "the desktop entry does not start the installed program: " + (exec_line.group(0) if exec_line else entry))
    check(re.search(rf"^Icon={re.escape(APP_ID)}$", entry, re.M), "the desktop entry names another icon")

    v = run(["appstreamcli", "validate", "--no-net", "--no-color", os.path.join(prefix, METAINFO)])
    check(v.returncode == 0, "appstreamcli validate: " + v.stdout + v.stderr)


def start_network(build, tmp):
    ports = []
    for o in ["chain-rest", "chain-grpc", "center", "indexer", "faucet", "relay", "doh"]:
        ports += [f"--{o}-port", "0"]
    out = open(os.path.join(tmp, "localnet.out"), "w")
    net = subprocess.Popen([os.path.join(build, "standins/localnet/plovera_localnet"), "--data",
                            os.path.join(tmp, "net")] + ports, stdout=out, stderr=subprocess.STDOUT)

    def ready():
        with open(os.path.join(tmp, "localnet.out")) as f:
            return any(line.startswith("ready") for line in f)

    if not wait_for(lambda: ready() or net.poll() is not None, 30, out.name, net) or not ready():
        net.kill()
        with open(os.path.join(tmp, "localnet.out")) as f:
            raise SystemExit("the local network did not start:\n" + f.read())
    return net


def start_installed(prefix, tmp, config):
    """Starts the program that the installed desktop entry names, as a user's launcher does, under
    strace; stops it once its start route has chosen the first screen. Answers the traced paths."""
    with open(os.path.join(prefix, DESKTOP), encoding="utf-8") as f:
        program = re.search(r"^Exec=(.*)$", f.read(), re.M).group(1)
    home = os.path.join(tmp, "home")
    for d in ["home", "home/.config", "home/.local/share", "home/.cache", "run", "tmp"]:
        os.makedirs(os.path.join(tmp, d), exist_ok=True)
    os.chmod(os.path.join(tmp, "run"), 0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PLOVERA_", "QT_", "QML", "XDG_", "DBUS_", "LD_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, TMPDIR=os.path.join(tmp, "tmp"), XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(tmp, "run"), PLOVERA_CONFIG=config, QT_QPA_PLATFORM="offscreen",
               PATH="/usr/bin:/bin")
    trace = os.path.join(tmp, "strace.log")
    log = os.path.join(tmp, "tmp/vrek/log_0.log")
    out = open(os.path.join(tmp, "app.out"), "w")
    # A session of its own with an unlocked keyring, as a desktop session has: the keyring takes its
    # name on the bus a moment after it answered, and the program asks for it at once.
    session = """
        eval "$(printf plovera-test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
        gdbus wait --session --timeout 10 org.freedesktop.secrets
        exec strace -f -qq -s 4096 -e trace=%file -o "$1" "$2"
    """
    app = subprocess.Popen(["dbus-run-session", "--", "bash", "-c", session, "_", trace, program],
                           cwd=tmp, env=env, stdout=out, stderr=subprocess.STDOUT)

    def log_text():
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    wait_for(lambda: FIRST_SCREEN_LINE in log_text() or app.poll() is not None, 90, log, app)
    reached = FIRST_SCREEN_LINE in log_text()
    # The program (strace's child, below the session) ends on TERM as at the end of a session.
    for pid in descendants(app.pid):
        if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(program):
            os.kill(pid, signal.SIGTERM)
    try:
        code = app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        code = app.wait()
    with open(os.path.join(tmp, "app.out"), errors="replace") as f:
        output = f.read()
    check(reached, "the installed program did not reach its first screen; its log:\n" + log_text() + output)
    # Its keys are in the session's keyring, as on a desktop.
    check("keychain error" not in log_text(), "the installed program did not reach the keyring:\n" + log_text())
    check(code == 0, f"the installed program exited with {code}:\n{output}")
    with open(trace, errors="replace") as f:
        return f.read().splitlines(), tmp


def check_untouched(lines, cwd, folders):
    touched = set()
    for line in lines:
        for path in re.findall(r'"((?:[^"\\]|\\.)*)"', line):
            if not path or path.startswith(("http:", "https:")):
                continue
            full = path if path.startswith("/") else os.path.join(cwd, path)
            if under(full, folders):
                touched.add(path)
    check(not touched, "the installed program touched the source or build folder:\n  " + "\n  ".join(sorted(touched)))
    check(any("/bin/plovera" in l and "execve(" in l for l in lines), "strace did not trace the program")


def check_package(build, tmp, folders):
    out = os.path.join(tmp, "package")
    made = run([CPACK, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    if not check(made.returncode == 0, "cpack failed:\n" + made.stdout + made.stderr):
        return
    debs = [os.path.join(out, f) for f in os.listdir(out) if f.startswith("plovera_") and f.endswith(".deb")]
    if not check(len(debs) == 1, f"cpack made {debs}"):
        return
    deb = debs[0]
    listing = run(["dpkg-deb", "-c", deb]).stdout
    files = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.split()}
    for rel in ["bin/plovera", DESKTOP, ICON, METAINFO, ENGINE] + MODULES:
        check("/usr/" + rel in files, f"the package does not hold /usr/{rel}")
    check("/usr/share/doc/plovera/copyright" in files, "the package has no copyright file")

    root = os.path.join(tmp, "unpacked")
    run(["dpkg-deb", "-x", deb, root])
    with open(os.path.join(root, "usr", DESKTOP), encoding="utf-8") as f:
        check("\nExec=/usr/bin/plovera\n" in f.read(), "the package's desktop entry does not start /usr/bin/plovera")
    # No file of the package names the folders it was built from (no path compiled in).
    # As UTF-8 and as UTF-16 (the form of a QStringLiteral).
    needles = [(f.encode(e), f"{f} ({e})") for f in folders for e in ("utf-8", "utf-16-le")]
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            for needle, label in needles:
                check(needle not in data, f"{path[len(root):]} holds the path {label}")

    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    # Linked (dpkg-shlibdeps) and loaded at run time (the views' QML modules, the keychain's library).
    for package in ["libc6", "libqt6quick6", "libqt6keychain1", "qml6-module-qtquick-controls", "libsecret-1-0"]:
        check(re.search(rf"(^|, ){re.escape(package)}( |,|$)", depends), f"Depends lacks {package}: {depends}")

    lint = run(["lintian", "--no-tag-display-limit", deb])
    errors = [l for l in lint.stdout.splitlines() if l.startswith("E:")]
    check(not errors, "lintian finds errors:\n" + lint.stdout + lint.stderr)
    print(lint.stdout, end="")


def main():
    source, build = (os.path.realpath(p) for p in sys.argv[1:3])
    folders = sorted({source, build})
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="plovera-install-"))
    if under(tmp, folders):
        raise SystemExit(f"the temporary folder {tmp} lies in the source or build folder")
    net = None
    try:
        prefix = os.path.join(tmp, "prefix")
        inst = run([CMAKE, "--install", build, "--prefix", prefix])
        if not check(inst.returncode == 0, "cmake --install failed:\n" + inst.stdout + inst.stderr):
            return 1
        check_layout(prefix)
        net = start_network(build, tmp)
        lines, cwd = start_installed(prefix, tmp, os.path.join(tmp, "net/client.ini"))
        check_untouched(lines, cwd, folders)
        net.terminate()
        net.wait(timeout=30)
        net = None
        check_package(build, tmp, folders)
    finally:
        if net:
            net.kill()
            net.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
