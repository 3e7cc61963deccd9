"""The user's road in the real app: unpack a password-protected ZIP into a
picked folder (its completion notification reaches the desktop, and clicking
it opens the results folder), pin the last destination to the application
menu and run that entry (it opens the folder in the running app), unpack again
into the remembered folder after a restart, and pack a folder. Screenshots of
every view go to the artefacts folder."""

import argparse
import os
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

from desktop_fakes import Desktop, exec_arguments, read_desktop_entry
from road_driver import App, Display, RoadError, tools_missing, wait_until

PASSWORD = "road-secret"


def make_inputs(home):
    downloads = os.path.join(home, "Downloads")
    target = os.path.join(home, "Desktop", "Target")
    album = os.path.join(downloads, "Album")
    for folder in (downloads, target, os.path.join(album, "deeper")):
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(album, "cover.txt"), "w") as f:
        f.write("cover")
    with open(os.path.join(album, "deeper", "track.txt"), "w") as f:
        f.write("track")
    with tempfile.TemporaryDirectory() as source:
        with open(os.path.join(source, "secret.txt"), "w") as f:
            f.write("the secret content\n")
        subprocess.run(["zip", "-q", "-P", PASSWORD, os.path.join(downloads, "locked.zip"), "secret.txt"],
                       cwd=source, check=True)
    return target, album


def read(path):
    with open(path) as f:
        return f.read()


def unpack_locked_zip(app, shots, choose_destination):
    app.click("btnUnpack")
    app.wait_for("fileNameEdit", window="QFileDialog")
    app.screenshot(shots + "-archive-picker")
    app.answer_dialog("locked.zip")
    app.wait_for("btnDestination")
    app.screenshot(shots + "-destination")
    choose_destination()
    app.wait_for("textPassword")
    app.screenshot(shots + "-password")
    app.click("textPassword")
    app.type_text(PASSWORD)
    app.click("btnPassword")
    app.wait_for("btnResultsFolder")
    app.screenshot(shots + "-unpacked")


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


def notification_opens_the_results(desktop, results):
    """The completion notification reached the desktop; the fake clicks it,
    and the results folder opens."""
    notes = wait_until(lambda: desktop.calls("Notify"), 20, "the completion notification")
    note = notes[0]
    if (note["summary"], note["body"], note["desktop-entry"]) != ("Done", "Zip Velmor has finished.",
                                                                   "org.velmor.Velmor"):
        raise RoadError("the notification was %r" % note)
    if not os.path.isfile(note["icon"]):
        raise RoadError("the notification's icon %r is no file" % note["icon"])
    desktop.wait_opened(file_uri(results))


def pinned_tile_opens_the_destination(app, desktop, binary, home, target):
    """Pins the last destination; the application menu's new entry, run as a
    menu runs it, hands over to the running app, which opens the folder."""
    app.click("btnCancel")
    app.click("btnPin")
    app.wait_for("tilePromptAccept")
    app.screenshot("1-pin-prompt")
    app.click("tilePromptAccept")
    app.wait_for("textAdded")
    app.screenshot("1-pinned")
    entry_file = os.path.join(home, ".local/share/applications/org.velmor.Velmor.Tile11500.desktop")
    wait_until(lambda: os.path.exists(entry_file), 10, entry_file)
    entry = read_desktop_entry(entry_file)
    if entry.get("Comment") != "Last destination: \U0001F4C1 Target":
        raise RoadError("the pinned entry's comment is %r" % entry.get("Comment"))
    command = exec_arguments(entry["Exec"])
    if command != [os.path.realpath(binary), "--arguments", "lastfolder"]:
        raise RoadError("the pinned entry runs %r" % command)
    opened_before = len(desktop.opened())
    if subprocess.run(command, env=app.env, timeout=60).returncode != 0:
        raise RoadError("the pinned entry's command failed")
    wait_until(lambda: file_uri(target) in desktop.opened()[opened_before:], 20, "the remembered folder to open")


def road(binary, artefacts, scale, fake_services):
    os.makedirs(artefacts, exist_ok=True)
    os.environ["QT_SCALE_FACTOR"] = str(scale)
    screen = Display(int(1280 * scale), int(900 * scale))
    with tempfile.TemporaryDirectory(prefix="velmor-road-") as home, screen as display, \
            Desktop(fake_services, os.path.join(home, "desktop")) as desktop:
        target, album = make_inputs(home)

        # First run: nothing remembered; the destination is picked.
        app = App(binary, display, home, artefacts)
        app.wait_for("btnUnpack")
        app.screenshot("1-welcome")

        def pick_target():
            app.click("btnDestination")
            app.wait_for("fileNameEdit", window="QFileDialog")
            app.screenshot("1-destination-picker")
            app.answer_dialog(target)

        unpack_locked_zip(app, "1", pick_target)
        if read(os.path.join(target, "locked", "secret.txt")) != "the secret content\n":
            raise RoadError("the first unpack wrote the wrong content")
        notification_opens_the_results(desktop, os.path.join(target, "locked"))
        pinned_tile_opens_the_destination(app, desktop, binary, home, target)
        app.stop()

        # Second run: the remembered folder is offered and taken.
        app = App(binary, display, home, artefacts)
        app.wait_for("btnUnpack")

        def take_remembered():
            remembered = app.wait_for("textDefaultDestination")
            if remembered["text"] != "Target":
                raise RoadError("the remembered folder shows as %r" % remembered["text"])
            app.click("btnDefaultDestination")

        unpack_locked_zip(app, "2", take_remembered)
        if read(os.path.join(target, "locked (2)", "secret.txt")) != "the secret content\n":
            raise RoadError("the unpack into the remembered folder wrote the wrong content")

        # Back to the welcome panel, then pack a folder into the same place.
        app.click("btnCancel")
        app.wait_for("btnConvert")
        app.click("btnConvert")
        app.wait_for("fileNameEdit", window="QFileDialog")
        app.screenshot("3-folder-picker")
        app.answer_dialog(album)
        app.click("btnDefaultDestination")
        app.wait_for("btnResultsFolder")
        app.screenshot("3-packed")
        packed = os.path.join(target, "Album.zip")
        wait_until(lambda: os.path.exists(packed), 5, packed)
        with zipfile.ZipFile(packed) as z:
            names = sorted(z.namelist())
            if names != ["cover.txt", "deeper/track.txt"] or z.read("deeper/track.txt") != b"track":
                raise RoadError("the packed ZIP holds %r" % names)
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--scale", type=float, default=1.0, help="the app's scale factor (QT_SCALE_FACTOR)")
    parser.add_argument("--fake-desktop", required=True, help="the fake_desktop_services program")
    options = parser.parse_args()
    missing = tools_missing()
    if missing:
        print("missing tools: " + ", ".join(missing) + " (scripts/install-deps installs them)")
        return 1
    try:
        road(os.path.abspath(options.app), os.path.abspath(options.artefacts), options.scale,
             os.path.abspath(options.fake_desktop))
    except RoadError as e:
        print("road failed: %s (screenshots and logs in %s)" % (e, options.artefacts))
        return 1
    print("road passed; screenshots in " + options.artefacts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
