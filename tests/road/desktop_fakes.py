"""The desktop around the app in a road test: a private session bus with fake
notification and file-manager services (tests/support/fake_desktop_services),
and an xdg-open first on PATH that records what it was asked to open. Nothing
reaches the machine's own session, browser or file manager."""

import json
import os
import subprocess

from road_driver import RoadError, wait_until

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Desktop:
    """A private bus, the fake services on it and the recording opener; the
    bus address goes into DBUS_SESSION_BUS_ADDRESS and the opener first on
    PATH of this process, so the app started from here inherits both."""

    def __init__(self, fake_services, folder, click_after_ms=300):
        self.fake_services = fake_services
        self.folder = folder
        self.click_after_ms = click_after_ms
        self.services_log = os.path.join(folder, "desktop-services.log")
        self.opened_log = os.path.join(folder, "opened.log")
        self.bus = None
        self.services = None

    def __enter__(self):
        os.makedirs(self.folder, exist_ok=True)
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(folder=self.folder))
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                     "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RoadError("the private dbus-daemon did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

        bin_dir = os.path.join(self.folder, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$*\" >> '%s'\n" % self.opened_log)
        os.chmod(opener, 0o700)
        os.environ["PATH"] = bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")

        self.services = subprocess.Popen([self.fake_services, self.services_log, "--click-after",
                                          str(self.click_after_ms)], stdout=subprocess.PIPE, text=True)
        if self.services.stdout.readline().strip() != "ready":
            raise RoadError("the fake desktop services did not start")
        return self

    def __exit__(self, *exc):
        for process in (self.services, self.bus):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)

    def calls(self, kind):
        try:
            with open(self.services_log) as f:
                return [line for line in map(json.loads, f) if line["call"] == kind]
        except OSError:
            return []

    def opened(self):
        try:
            with open(self.opened_log) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_opened(self, address, timeout=20):
        wait_until(lambda: address in self.opened(), timeout, "xdg-open " + address)


def exec_arguments(exec_value):
    """The program and arguments of a desktop entry's Exec value (after the
    file's string escapes are undone), quoting as the freedesktop.org format has it."""
    arguments, current, quoted, pending, i = [], "", False, False, 0
    while i < len(exec_value):
        c = exec_value[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_value):
                i += 1
                current += exec_value[i]
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, pending = True, True
        elif c == " ":
            if pending:
                arguments.append(current)
            current, pending = "", False
        elif c == "%" and i + 1 < len(exec_value):
            i += 1
            if exec_value[i] == "%":
                current, pending = current + "%", True
        else:
            current, pending = current + c, True
        i += 1
    if pending:
        arguments.append(current)
    return arguments


def read_desktop_entry(path):
    """The [Desktop Entry] group's keys, string escapes undone."""
    values, in_group = {}, False
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                in_group = line == "[Desktop Entry]"
            elif in_group and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                value = (value.replace("\\\\", "\0").replace("\\s", " ").replace("\\n", "\n")
                         .replace("\\t", "\t").replace("\\r", "\r").replace("\0", "\\"))
                values[key.strip()] = value
    return values
