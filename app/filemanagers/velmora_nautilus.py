"""Velmora's actions in the Nautilus file menu: encrypt any files and folders, decrypt age
and digit-line files, unpack an encrypted folder (.tar.age).

Nautilus 43 reads no action files of its own, so this nautilus-python extension adds the
three items. Velmora runs as its own process with the paths as separate arguments; no shell
sees them.
"""

import os
import subprocess

import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GObject, Nautilus  # noqa: E402

PROGRAM = "velmora"
AGE_TYPE = "application/x-age"
SAMPLE_SIZE = 1024

# How a digit-line file starts: after any empty lines, a line of 7 to 9 digits 0 and 1
# with its line end (the wizard checks the whole file when it opens it).
SHORTEST_LINE = 7
LONGEST_LINE = 9
LINE_ENDS = b"\r\n"


def looks_like_digit_lines(head):
    i = 0
    while i < len(head) and head[i] in LINE_ENDS:
        i += 1
    start = i
    while i < len(head) and head[i] in b"01":
        i += 1
    digits = i - start
    return SHORTEST_LINE <= digits <= LONGEST_LINE and i < len(head) and head[i] in LINE_ENDS


def local_path(item):
    """The file's local path, or None for a file elsewhere (a network share, the trash)."""
    try:
        location = item.get_location()
        return location.get_path() if location is not None else None
    except Exception:
        return None


def starts_like_digit_lines(path):
    try:
        with open(path, "rb") as file:
            return looks_like_digit_lines(file.read(SAMPLE_SIZE))
    except OSError:
        return False


def is_age(item):
    return item.is_mime_type(AGE_TYPE)


def is_encrypted_folder(item, path):
    return is_age(item) and path.lower().endswith(".tar.age")


def can_decrypt(item, path):
    if item.is_directory():
        return False
    if is_age(item):
        return True
    return item.is_mime_type("text/plain") and starts_like_digit_lines(path)


def launch(argv):
    try:
        subprocess.Popen(argv, stdin=subprocess.DEVNULL, start_new_session=True)
    except OSError:
        pass


def commands(items):
    """(name, English label, Russian label, argv) for each action that fits the selection."""
    paths = [local_path(item) for item in items]
    if not items or any(path is None for path in paths):
        return []
    found = [("Encrypt", "Encrypt in Velmora…", "Зашифровать в Velmora…",
              [PROGRAM, "--encrypt", *paths])]
    if all(can_decrypt(item, path) for item, path in zip(items, paths)):
        found.append(("Decrypt", "Decrypt in Velmora…", "Расшифровать в Velmora…",
                      [PROGRAM, "--decrypt", *paths]))
    if len(items) == 1 and is_encrypted_folder(items[0], paths[0]):
        found.append(("Unpack", "Unpack in Velmora…", "Распаковать в Velmora…",
                      [PROGRAM, "--unpack", paths[0]]))
    return found


def russian():
    for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(variable, "")
        if value:
            return value.startswith("ru")
    return False


class VelmoraMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 passes the files alone; older versions the window first.
        items = args[-1] if args else []
        menu = []
        for name, english, russian_label, argv in commands(list(items)):
            entry = Nautilus.MenuItem(name="Velmora::" + name,
                                      label=russian_label if russian() else english,
                                      icon="velmora")
            entry.connect("activate", lambda _entry, argv=argv: launch(argv))
            menu.append(entry)
        return menu
