#!/usr/bin/env python3
"""make_dos_release_test.py -- the DOS release zip: names, text form, time stamps, reproducibility."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "make-dos-release.py")
EPOCH = 1765800001  # an odd second: DOS time stamps hold even seconds only

spec = importlib.util.spec_from_file_location("make_dos_release", SCRIPT)
release = importlib.util.module_from_spec(spec)
spec.loader.exec_module(release)

# A build folder as the DOS build leaves it, the media in mkmedia's lower case.
FAKE = {
    "MODE13.EXE": b"MZ" + bytes(range(256)) * 40,
    "audios/musique.s3m": b"SCRM" * 300,
    "audios/clic.wav": b"RIFF" + b"\x00\x7f" * 500,
    "images/mots.raw": bytes(24576),
    "images/mots.pal": bytes(range(256)) * 3,
    "font2/16X16_F2.raw": b"\x01\x02" * 7680,
}
EXPECTED = ["AUDIOS/", "AUDIOS/CLIC.WAV", "AUDIOS/MUSIQUE.S3M", "FILE_ID.DIZ", "FONT2/",
            "FONT2/16X16_F2.RAW", "IMAGES/", "IMAGES/MOTS.PAL", "IMAGES/MOTS.RAW", "LICENSE.TXT",
            "MODE13.EXE", "README.TXT"]
TEXTS = ("README.TXT", "FILE_ID.DIZ", "LICENSE.TXT")


def make_build(folder, files=FAKE):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(build, out, epoch=str(EPOCH)):
    env = dict(os.environ, SOURCE_DATE_EPOCH=epoch)
    return subprocess.run([sys.executable, SCRIPT, build, "-o", out], env=env,
                          capture_output=True, text=True)


class MakeDosRelease(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.build = os.path.join(self.dir, "build-dos")
        make_build(self.build)
        self.zip = os.path.join(self.dir, "mode13-dos.zip")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def made(self):
        r = run(self.build, self.zip)
        self.assertEqual(r.returncode, 0, r.stderr)
        return zipfile.ZipFile(self.zip)

    def test_entries_are_sorted_8_3_upper_case_names_with_the_files_contents(self):
        with self.made() as z:
            self.assertEqual(z.namelist(), EXPECTED)
            for name in z.namelist():
                for part in name.rstrip("/").split("/"):
                    release.dos_name(part)  # raises for a name that is not 8.3
                    self.assertEqual(part, part.upper())
            for name, data in FAKE.items():
                folder, _, file = name.rpartition("/")
                inside = (folder.upper() + "/" if folder else "") + file.upper()
                self.assertEqual(z.read(inside), data, inside)
            self.assertIsNone(z.testzip())

    def test_texts_are_code_page_850_with_crlf_and_filled_in(self):
        with self.made() as z:
            for name in TEXTS:
                data = z.read(name)
                self.assertTrue(data.endswith(b"\r\n"), name)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), name + ": a bare LF")
                self.assertNotIn(b"@", data, name + ": a field left unfilled")
                data.decode("cp850")
            readme = z.read("README.TXT").decode("cp850")
            self.assertIn("MIT licence", readme)
            self.assertIn("/REC", readme)
            self.assertIn("BLASTER", readme)
            diz = z.read("FILE_ID.DIZ").decode("cp850").split("\r\n")[:-1]
            self.assertLessEqual(len(diz), 10)
            self.assertTrue(all(len(line) <= 45 for line in diz), diz)
            self.assertIn(release.version(), diz[0])
            self.assertIn("Permission is hereby granted", z.read("LICENSE.TXT").decode("cp850"))
        # French accents become code page 850's bytes; a character it lacks is refused.
        self.assertEqual(release.dos_text("r\u00e9pond \u00e0 \u00c9t\u00e9\n", "t"),
                         b"r\x82pond \x85 \x90t\x82\r\n")
        with self.assertRaises(release.ReleaseError):
            release.dos_text("5 \u20ac\n", "t")

    def test_every_entry_has_the_epochs_dos_time_and_dos_attributes(self):
        want = time.gmtime(EPOCH)
        want = (want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour, want.tm_min,
                want.tm_sec - want.tm_sec % 2)
        with self.made() as z:
            for info in z.infolist():
                self.assertEqual(info.date_time, want, info.filename)
                self.assertEqual(info.create_system, 0, info.filename)
                folder = info.filename.endswith("/")
                self.assertEqual(info.external_attr, 0x10 if folder else 0x20, info.filename)

    def test_the_same_folder_gives_the_same_bytes_whatever_the_files_times(self):
        self.made().close()
        first = read(self.zip)
        for root, _, files in os.walk(self.build):
            for f in files:
                os.utime(os.path.join(root, f), (1e9, 1e9))
        other = os.path.join(self.dir, "again.zip")
        r = run(self.build, other)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(other), first)
        # Another epoch changes the stamps, and only them.
        r = run(self.build, other, epoch=str(EPOCH + 86400))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotEqual(read(other), first)

    def test_inputs_that_do_not_fit_dos_are_refused_by_name(self):
        cases = [
            ("no program", lambda b: os.remove(os.path.join(b, "MODE13.EXE")), "MODE13.EXE"),
            ("no folder", lambda b: shutil.rmtree(os.path.join(b, "font2")), "font2"),
            ("long name", lambda b: open(os.path.join(b, "audios", "longername.wav"), "wb").close(),
             "longername.wav"),
            ("long extension", lambda b: open(os.path.join(b, "images", "a.jpeg"), "wb").close(),
             "a.jpeg"),
            ("a space", lambda b: open(os.path.join(b, "images", "a b.raw"), "wb").close(), "a b.raw"),
            ("same in DOS", lambda b: open(os.path.join(b, "audios", "CLIC.wav"), "wb").close(),
             "CLIC.WAV"),
        ]
        for what, spoil, named in cases:
            with self.subTest(what):
                build = os.path.join(self.dir, what.replace(" ", "_"))
                make_build(build)
                spoil(build)
                out = os.path.join(self.dir, what.replace(" ", "_") + ".zip")
                r = run(build, out)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(named, r.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(out + ".part"))
        r = run(self.build, self.zip, epoch="yesterday")
        self.assertEqual(r.returncode, 1)
        self.assertIn("SOURCE_DATE_EPOCH", r.stderr)


if __name__ == "__main__":
    unittest.main()
