"""A desktop session for driving the real application from outside, as a person would.

One X server (Xvfb) shows every window; one session bus carries the accessibility bus that a screen
reader would use (at-spi); each instance of the application runs from the README's own command in
its own home folder, and a desktop instance in a D-Bus session of its own with its own unlocked
keyring (the phone instance makes its own). The driver reads the windows through the accessibility
tree (pyatspi), clicks and types with X input events (xdotool), reads and writes the clipboard
through X selections (xclip) and reads QR codes off the screen (the eye tool: a screen grab decoded
with ZXing). Every wait is on a condition of what is on the screen, bounded by a deadline.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

import pyatspi

DEFAULT_TIMEOUT = 60.0


class JourneyError(AssertionError):
    pass


def fail(message):
    raise JourneyError(message)


def wait_for(what, condition, timeout=DEFAULT_TIMEOUT, interval=0.1):
    """Polls `condition` until it answers something true; fails with `what` at the deadline."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except (JourneyError, RuntimeError, LookupError) as e:  # a tree that changes under us
            last_error = e
        except Exception as e:  # pyatspi raises plain GLib errors while a window is rebuilt
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            fail(f"timed out after {timeout:.0f} s waiting for {what}{extra}")
        time.sleep(interval)


def run(cmd, env=None, check=True, input_text=None, timeout=30):
    r = subprocess.run(cmd, env=env, input=input_text, capture_output=True, text=True, timeout=timeout)
    if check and r.returncode != 0:
        fail(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


def descendants(pid):
    """Every process below `pid` (children first, then theirs)."""
    found = []
    todo = [pid]
    while todo:
        p = todo.pop()
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                kids = [int(x) for x in f.read().split()]
        except OSError:
            kids = []
        found.extend(kids)
        todo.extend(kids)
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


class Session:
    """The X server, the session bus and the accessibility bus shared by every instance."""

    def __init__(self, root, repo, build, width=2300, height=1000):
        self.root = root
        self.repo = repo
        self.build = build
        self.width = width
        self.height = height
        self.procs = []
        self.env = {}
        self.instances = []

    def start(self):
        os.makedirs(self.root, exist_ok=True)
        base = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TERM", "USER", "LOGNAME", "SHELL")}
        base.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        base["XDG_RUNTIME_DIR"] = runtime
        base["HOME"] = os.path.join(self.root, "session-home")
        os.makedirs(base["HOME"], exist_ok=True)

        # The X server picks a free display number itself and writes it to the pipe.
        r, w = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "xvfb.log"), "w"))
        os.close(w)
        self.procs.append(xvfb)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            fail("Xvfb did not start")
        base["DISPLAY"] = ":" + number

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=base)
        self.procs.append(bus)
        base["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

        launcher = shutil.which("at-spi-bus-launcher") or "/usr/libexec/at-spi-bus-launcher"
        self.procs.append(subprocess.Popen([launcher, "--launch-immediately"], env=base,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        get = ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
               "org.a11y.Bus.GetAddress"]
        address = wait_for("the accessibility bus",
                           lambda: run(get, env=base, check=False).strip(), timeout=20)
        # What a screen reader does when it starts: tell applications that accessibility is on.
        run(["dbus-send", "--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
             "variant:boolean:true"], env=base)
        self.a11y_address = address
        self.env = base
        # This process reads the same accessibility bus. The applications find it through their
        # session bus, as on a user's desktop.
        for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[k] = base[k]
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        return self

    def stop(self):
        for inst in reversed(self.instances):
            inst.stop()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # ---- input and screen, shared by every window

    def xdotool(self, *args):
        return run(["xdotool", *[str(a) for a in args]], env=self.env)

    def clipboard(self):
        return run(["xclip", "-selection", "clipboard", "-o"], env=self.env, check=False)

    def set_clipboard(self, text):
        # xclip keeps serving the selection from the background until another owner takes it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, text=True, env=self.env,
                       check=True, timeout=10)

    def eye(self, *args):
        return run([os.path.join(self.build, "tests", "e2e", "plovera_eye"), *[str(a) for a in args]],
                   env=self.env, timeout=60)


class Instance:
    """One instance of the application, started by the README's command."""

    def __init__(self, session, name, phone=False, slot=(0, 0), extra_env=None):
        self.session = session
        self.name = name
        self.phone = phone
        self.slot = slot
        self.dir = os.path.join(session.root, name)
        self.extra_env = extra_env or {}
        self.proc = None
        self.app_pid = None
        self.window = None
        self.log_path = os.path.join(self.dir, "run_app.log")
        session.instances.append(self)

    def env(self):
        e = dict(self.session.env)
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        e["HOME"] = home
        for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            e.pop(k, None)
        e.update(self.extra_env)
        return e

    def start(self):
        os.makedirs(self.dir, exist_ok=True)
        script = os.path.join(self.session.repo, "scripts", "run_app.sh")
        args = ["bash", script, "--no-build"] + (["--phone"] if self.phone else [])
        env = self.env()
        if not self.phone:
            # A desktop's own session bus with its own unlocked keyring, as a logged-in user has.
            runtime = os.path.join(self.dir, "runtime")
            os.makedirs(runtime, mode=0o700, exist_ok=True)
            env["XDG_RUNTIME_DIR"] = runtime
            pw = os.path.join(self.dir, "keyring-password")
            with open(pw, "w") as f:
                f.write("plovera-e2e-keyring")
            # Its session finds the accessibility bus as a user's session does, through the
            # accessibility service of the session bus (here: the bridge to the shared one).
            bridge = os.path.join(self.session.repo, "scripts", "a11y_bridge.py")
            # The application looks for it once, as it starts: the bridge answers before it starts.
            args = ["dbus-run-session", "--", "bash", "-c",
                    'eval "$(gnome-keyring-daemon --unlock --components=secrets <"$0")" >/dev/null; '
                    # The keyring takes its bus name a moment after it answered.
                    'for _ in $(seq 1 100); do dbus-send --session --print-reply=literal '
                    '--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner '
                    'string:org.freedesktop.secrets 2>/dev/null | grep -q true && break; sleep 0.1; done; '
                    'exec 3< <(/usr/bin/python3 "$1" "$2" 2>/dev/null); read -r -t 10 _ <&3; exec 3<&-; '
                    'shift 2; exec "$@"',
                    pw, bridge, self.session.a11y_address] + args
        self.proc = subprocess.Popen(args, env=env, cwd=self.session.repo, stdin=subprocess.DEVNULL,
                                     stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.app_pid = wait_for(f"{self.name}: the application process", self._find_app, timeout=60)
        self.window = wait_for(f"{self.name}: its window", self._find_window, timeout=60)
        self.session.xdotool("windowmove", "--sync", self.window, self.slot[0], self.slot[1])
        return self

    def _find_app(self):
        if self.proc.poll() is not None:
            fail(f"{self.name}: run_app.sh ended ({self.proc.returncode}):\n{self.log()}")
        for pid in descendants(self.proc.pid):
            if process_name(pid) == "plovera":
                return pid
        return None

    def _find_window(self):
        out = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app_pid)], env=self.session.env,
                  check=False).split()
        return out[0] if out else None

    def log(self):
        try:
            with open(self.log_path) as f:
                return f.read()
        except OSError:
            return ""

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self, timeout=20):
        """Closes the application as a user does (the window's close) and waits for the script."""
        if not self.alive():
            return self.proc.returncode if self.proc else None
        if self.app_pid:
            try:
                os.kill(self.app_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            return self.proc.wait(5)

    # ---- the accessibility tree of this instance

    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.app_pid:
                    return a
            except Exception:
                continue
        return None

    def nodes(self, showing_only=True):
        app = self.app()
        if app is None:
            return []
        out = []
        stack = [app]
        while stack:
            n = stack.pop()
            if n is None:
                continue
            try:
                states = n.getState()
                if showing_only and n is not app and not states.contains(pyatspi.STATE_SHOWING):
                    continue
                out.append(n)
                for i in range(n.childCount - 1, -1, -1):
                    stack.append(n.getChildAtIndex(i))
            except Exception:
                continue
        return out

    def find_all(self, name, role=None, exact=True):
        """Nodes called `name`; a node without a name (a password field) goes by its description."""
        found = []
        for n in self.nodes():
            try:
                nm = n.name or n.description or ""
                if (nm == name if exact else name in nm) and (role is None or n.getRoleName() == role):
                    found.append(n)
            except Exception:
                continue
        return found

    def find(self, name, role=None, exact=True, timeout=DEFAULT_TIMEOUT):
        what = f"{self.name}: '{name}'" + (f" ({role})" if role else "")
        return wait_for(what, lambda: next(iter(self.find_all(name, role, exact)), None), timeout)

    def is_enabled(self, name, role=None):
        for n in self.find_all(name, role):
            try:
                if n.getState().contains(pyatspi.STATE_ENABLED):
                    return True
            except Exception:
                pass
        return False

    def has(self, name, role=None, exact=True):
        return bool(self.find_all(name, role, exact))

    def gone(self, name, role=None, exact=True, timeout=DEFAULT_TIMEOUT):
        wait_for(f"{self.name}: '{name}' to go", lambda: not self.has(name, role, exact), timeout)

    def texts(self):
        out = []
        for n in self.nodes():
            try:
                if n.name:
                    out.append(n.name)
            except Exception:
                pass
        return out

    @staticmethod
    def extents(node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def steady_extents(self, node, timeout=10):
        """The node's box once it stands still (an animation has ended)."""
        last = [None]

        def still():
            now = self.extents(node)
            same = now == last[0] and now[2] > 0 and now[3] > 0
            last[0] = now
            return now if same else None

        return wait_for(f"{self.name}: '{node.name}' to stand still", still, timeout, interval=0.15)

    # ---- input

    def click(self, name, role=None, exact=True, timeout=DEFAULT_TIMEOUT):
        node = self.find(name, role, exact, timeout)
        self.click_node(node)
        return node

    def tap(self, name, role, until, what, timeout=DEFAULT_TIMEOUT, tries=3, exact=True):
        """Clicks a control and waits for what it should bring about (`until`). A page that is still
        sliding in takes no input: a person whose tap did nothing taps again, and so does this, a
        bounded number of times, then waits out the rest of the time."""
        for _ in range(tries - 1):
            node = self.find(name, role, exact, timeout)
            self.click_node(node)
            try:
                return wait_for(what, until, 5)
            except JourneyError:
                continue
        self.click(name, role, exact, timeout)
        return wait_for(what, until, timeout)

    def click_node(self, node):
        x, y, w, h = self.steady_extents(node)
        self.session.xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", "1")

    def press(self, *keys):
        self.focus_window()
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.focus_window()
        self.session.xdotool("type", "--delay", "15", "--clearmodifiers", text)

    def fill(self, name, text, role=None):
        """Clicks into a field, clears it and types `text`."""
        self.click(name, role)
        self.press("ctrl+a")
        self.press("BackSpace")
        if text:
            self.type(text)

    def paste_into(self, name, text, role=None):
        self.session.set_clipboard(text)
        self.click(name, role)
        self.press("ctrl+v")

    def focus_window(self):
        self.session.xdotool("windowfocus", "--sync", self.window)

    # ---- the screen

    def box(self):
        out = run(["xdotool", "getwindowgeometry", "--shell", self.window], env=self.session.env)
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def picture(self, path):
        x, y, w, h = self.box()
        self.session.eye("grab", path, x, y, w, h)
        return path

    def read_qr(self, node=None):
        x, y, w, h = self.extents(node) if node is not None else self.box()
        return self.session.eye("qr", x, y, w, h).strip()
