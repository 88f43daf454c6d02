"""The Nautilus extension loaded with a stand-in for Nautilus's GObject bindings: which
actions a selection gets and the argument list each one starts Velmora with."""

import os
import subprocess
import sys
import tempfile
import types
import unittest
from unittest import mock


class FakeMenuItem:
    def __init__(self, name, label, icon):
        self.name, self.label, self.icon = name, label, icon
        self.handlers = []

    def connect(self, signal, handler):
        assert signal == "activate"
        self.handlers.append(handler)

    def activate(self):
        for handler in self.handlers:
            handler(self)


def load_extension(path):
    gi = types.ModuleType("gi")
    gi.require_version = lambda name, version: None
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}),
                                                MenuItem=FakeMenuItem)
    gi.repository = repository
    with mock.patch.dict(sys.modules, {"gi": gi, "gi.repository": repository}):
        module = types.ModuleType("velmora_nautilus")
        module.__file__ = path
        with open(path, encoding="utf-8") as source:
            exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


class FakeFile:
    """A selected file as Nautilus describes it: its MIME type (with parents), its place."""

    def __init__(self, path, types_=("application/octet-stream",), directory=False):
        self.path, self.types, self.directory = path, types_, directory

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)

    def is_mime_type(self, mime_type):
        return mime_type in self.types

    def is_directory(self):
        return self.directory


AGE = ("application/x-age",)
AGE_TAR = ("application/x-age-tar", "application/x-age")
TEXT = ("text/plain",)


class MenuTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.extension = load_extension(sys.argv[1])

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, content=b"", types_=("application/octet-stream",)):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as out:
            out.write(content)
        return FakeFile(path, types_)

    def menu(self, items, language="en_US.UTF-8"):
        with mock.patch.dict(os.environ, {"LANGUAGE": language}):
            return self.extension.VelmoraMenu().get_file_items(items)

    def started(self, entry):
        with mock.patch.object(subprocess, "Popen") as popen:
            entry.activate()
        popen.assert_called_once()
        args, kwargs = popen.call_args
        self.assertNotIn("shell", kwargs)
        return args[0]

    def test_each_selection_gets_its_actions_with_the_paths_as_separate_arguments(self):
        photo = self.file("a photo; $(rm -rf ~).jpg")
        notes = self.file("notes.txt", b"shopping\n", TEXT)
        digits = self.file("letter.odt.txt", b"\r\n011010011\r\n0110001\r\n", TEXT)
        secret = self.file("report.pdf.age", b"age-encryption.org/v1\n", AGE)
        folder_file = self.file("photos.tar.age", b"age-encryption.org/v1\n", AGE_TAR)
        folder = FakeFile(self.dir.name + "/folder", directory=True)
        p = lambda item: item.path
        cases = [
            ([photo], [["--encrypt", p(photo)]]),
            ([photo, notes, folder], [["--encrypt", p(photo), p(notes), p(folder)]]),
            ([folder], [["--encrypt", p(folder)]]),
            ([notes], [["--encrypt", p(notes)]]),
            ([digits, secret], [["--encrypt", p(digits), p(secret)],
                                ["--decrypt", p(digits), p(secret)]]),
            ([folder_file], [["--encrypt", p(folder_file)], ["--decrypt", p(folder_file)],
                             ["--unpack", p(folder_file)]]),
            ([folder_file, secret], [["--encrypt", p(folder_file), p(secret)],
                                     ["--decrypt", p(folder_file), p(secret)]]),
        ]
        for items, expected in cases:
            with self.subTest(names=[os.path.basename(item.path) for item in items]):
                argvs = [self.started(entry) for entry in self.menu(items)]
                self.assertEqual(argvs, [["velmora", *argv] for argv in expected])

    def test_digit_lines_are_told_from_other_text_by_their_first_line(self):
        cases = [(b"0110100\r\n", True), (b"\n\n011010011\n", True), (b"0110100", False),
                 (b"011010\r\n", False), (b"0110100111\r\n", False), (b"0120100\r\n", False),
                 (b"", False)]
        for content, expected in cases:
            with self.subTest(content=content):
                self.assertEqual(self.extension.looks_like_digit_lines(content), expected)

    def test_labels_follow_the_language(self):
        secret = self.file("x.tar.age", b"", AGE_TAR)
        self.assertEqual([e.label for e in self.menu([secret], "ru_RU.UTF-8")],
                         ["Зашифровать в Velmora…", "Расшифровать в Velmora…",
                          "Распаковать в Velmora…"])
        self.assertEqual([e.label for e in self.menu([secret])],
                         ["Encrypt in Velmora…", "Decrypt in Velmora…", "Unpack in Velmora…"])

    def test_files_elsewhere_than_on_this_computer_get_no_actions(self):
        remote = FakeFile(None)
        self.assertEqual(self.menu([remote, self.file("a")]), [])
        self.assertEqual(self.menu([]), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
