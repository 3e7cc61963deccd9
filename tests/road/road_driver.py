"""Drives the real app in a real X server with real input events.

An Xvfb display, the app binary on it (xcb platform) in a private home, and
functions a road test reads like a user's steps: click(element),
type_text(text), answer_dialog(path), screenshot(label). Elements are found by
their object names in the widget map that the app writes when
VELMOR_WIDGET_MAP names a file; the input itself goes through the X server
(xdotool's XTest events), so the app sees a mouse and a keyboard.
"""

import json
import os
import shutil
import signal
import subprocess
import time


class RoadError(AssertionError):
    pass


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise RoadError("timed out after %ss waiting for %s" % (timeout, what))


class Display:
    """A private Xvfb server; stops with the with-block."""

    def __init__(self, width=1280, height=900):
        self.size = "%dx%dx24" % (width, height)
        self.process = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RoadError("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)


class App:
    """The app binary running on a display, in a private home."""

    def __init__(self, binary, display, home, artefacts, arguments=()):
        self.display = display
        self.home = home
        self.artefacts = artefacts
        self.map_file = os.path.join(home, "widget-map.json")
        if os.path.exists(self.map_file):
            os.remove(self.map_file)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": display.name,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "VELMOR_WIDGET_MAP": self.map_file,
            "VELMOR_QT_FILE_DIALOG": "1",
        }
        for passed in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QT_SCALE_FACTOR"):
            if passed in os.environ:
                env[passed] = os.environ[passed]
        # The test's own bus, or none that works: never the machine's session
        # (nor one that libdbus would start for the display).
        env["DBUS_SESSION_BUS_ADDRESS"] = os.environ.get("DBUS_SESSION_BUS_ADDRESS",
                                                         "unix:path=" + os.path.join(runtime, "no-session-bus"))
        self.env = env
        self.log_path = os.path.join(artefacts, "app-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([binary, *arguments], env=env, cwd=home, stdout=self.log, stderr=subprocess.STDOUT)

    # ---- what is on screen

    def widgets(self):
        try:
            with open(self.map_file) as f:
                return json.load(f)["widgets"]
        except (OSError, ValueError):
            return []

    def find(self, name, window=None):
        for widget in self.widgets():
            if widget["name"] == name and (window is None or widget["window"] == window):
                return widget
        return None

    def shows(self, name, window=None):
        return self.find(name, window) is not None

    def wait_for(self, name, timeout=20, window=None, enabled=True):
        """The element once it is on screen and has kept its place for two
        looks in a row (a window that is still being laid out moves it)."""
        seen = []

        def ready():
            if self.process.poll() is not None:
                raise RoadError("the app ended (%s) while waiting for %s; see %s"
                                % (self.process.returncode, name, self.log_path))
            widget = self.find(name, window)
            if not widget or (enabled is not None and widget["enabled"] != enabled):
                seen.clear()
                return None
            place = (widget["x"], widget["y"], widget["width"], widget["height"])
            steady = seen and seen[-1] == place
            seen.append(place)
            if steady:
                return widget
            time.sleep(0.15)  # longer than the map's refresh
            return None
        return wait_until(ready, timeout, name + " on screen")

    def wait_gone(self, name, timeout=20, window=None):
        wait_until(lambda: not self.shows(name, window), timeout, name + " to leave the screen")

    # ---- input, through the X server

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], check=True, env={**os.environ, "DISPLAY": self.display.name})

    def click(self, name, window=None):
        widget = self.wait_for(name, window=window)
        x = widget["x"] + widget["width"] // 2
        y = widget["y"] + widget["height"] // 2
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)  # let the app see the pointer arrive before the press
        self.xdotool("click", "1")

    def type_text(self, text):
        self.xdotool("type", "--delay", "40", "--", text)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def answer_dialog(self, text):
        """Types a path (or name) into the open file dialog and presses Enter."""
        self.click("fileNameEdit", window="QFileDialog")
        self.key("ctrl+a", "BackSpace")
        self.type_text(text)
        time.sleep(0.3)  # the dialog's completion settles
        self.key("Return")
        try:
            self.wait_gone("fileNameEdit", timeout=3, window="QFileDialog")
        except RoadError:
            self.key("Return")  # a completion popup took the first Enter
            self.wait_gone("fileNameEdit", timeout=10, window="QFileDialog")

    # ---- evidence

    def screenshot(self, label):
        time.sleep(0.3)  # the last change is painted
        path = os.path.join(self.artefacts, label + ".png")
        subprocess.run(["import", "-display", self.display.name, "-window", "root", path], check=True)
        return path

    def stop(self, timeout=20):
        """Ends the app the way a session end does (SIGTERM), waits for it and
        fails when it did not end cleanly or a sanitizer reported in its log."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise RoadError("the app did not end after SIGTERM")
        self.log.close()
        with open(self.log_path, errors="replace") as f:
            log = f.read()
        if "runtime error:" in log or "Sanitizer" in log:
            raise RoadError("a sanitizer reported; see " + self.log_path)
        if self.process.returncode != 0:
            raise RoadError("the app ended with %s; see %s" % (self.process.returncode, self.log_path))


def tools_missing():
    return [tool for tool in ("Xvfb", "xdotool", "import") if shutil.which(tool) is None]
