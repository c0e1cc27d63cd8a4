#!/usr/bin/env python3
"""make-dos-release.py -- packs the DOS release: mode13-dos.zip from a DOS build folder.

Usage: make-dos-release.py BUILD_DIR [-o ZIP]   (default BUILD_DIR/mode13-dos.zip)

BUILD_DIR holds MODE13.EXE and the media folders audios, images and font2 (either case). The zip
holds them under 8.3 names in upper case (AUDIOS/, IMAGES/, FONT2/), with README.TXT and
FILE_ID.DIZ from dist/dos and LICENSE.TXT from LICENSE, as DOS releases ship: text in code page
850 with CRLF line ends, every name 8.3, DOS attributes, and every entry stamped with the time
SOURCE_DATE_EPOCH gives (when it is not set, the time of the tree's last commit, else
1980-01-01). The copyright year is LICENSE's. The entries are sorted and nothing depends on the
build machine, so one build folder always gives the same bytes.
Exit status 0 when written, 1 when an input is missing or does not fit DOS, 2 on usage errors.
"""
import argparse
import os
import re
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
MEDIA_FOLDERS = ("AUDIOS", "IMAGES", "FONT2")
DIZ_LINES, DIZ_WIDTH = 10, 45
DOS_ARCHIVE, DOS_DIRECTORY = 0x20, 0x10
# Characters DOS allows in a short name, besides letters and digits.
NAME_PART = re.compile(r"^[A-Z0-9!#$%&'()\-@^_`{}~]{1,8}$")
EXT_PART = re.compile(r"^[A-Z0-9!#$%&'()\-@^_`{}~]{0,3}$")


class ReleaseError(Exception):
    pass


def dos_name(name):
    """The upper-case 8.3 form of a file or folder name; ReleaseError when it has none."""
    upper = name.upper()
    base, dot, ext = upper.partition(".")
    if not NAME_PART.match(base) or not EXT_PART.match(ext) or (dot and not ext):
        raise ReleaseError("%s is not a DOS 8.3 name" % name)
    return upper


def dos_text(text, what):
    """Text as DOS shows it: code page 850, CRLF line ends, a line end after the last line."""
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    try:
        return "".join(line.rstrip() + "\r\n" for line in lines).encode("cp850")
    except UnicodeEncodeError as e:
        raise ReleaseError("%s: %r has no code page 850 byte" % (what, e.object[e.start:e.end]))


def last_commit_time():
    """The time of the tree's last commit as SOURCE_DATE_EPOCH would give it, "" outside git."""
    try:
        r = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"],
                           capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return ""
    return r.stdout.strip() if r.returncode == 0 else ""


def epoch_time():
    value = os.environ.get("SOURCE_DATE_EPOCH", "") or last_commit_time()
    if not value:
        return (1980, 1, 1, 0, 0, 0)
    try:
        t = time.gmtime(int(value))
    except (ValueError, OverflowError):
        raise ReleaseError("SOURCE_DATE_EPOCH=%r is not a time in seconds" % value)
    if t.tm_year < 1980:  # the first year a DOS time stamp holds
        return (1980, 1, 1, 0, 0, 0)
    if t.tm_year > 2107:
        raise ReleaseError("SOURCE_DATE_EPOCH=%s lies past what a DOS time stamp holds" % value)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*mode13\s+VERSION\s+([0-9.]+)", f.read())
    if not m:
        raise ReleaseError("CMakeLists.txt names no version")
    return m.group(1)


def copyright_year():
    """The year LICENSE's copyright line names."""
    try:
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
            m = re.search(r"Copyright \(c\) ([0-9]{4})", f.read())
    except OSError as e:
        raise ReleaseError("cannot read LICENSE: %s" % e.strerror)
    if not m:
        raise ReleaseError("LICENSE names no copyright year")
    return m.group(1)


def texts():
    """README.TXT, FILE_ID.DIZ and LICENSE.TXT, filled in and in DOS form."""
    fill = {"@VERSION@": version(), "@YEAR@": copyright_year()}
    out = {}
    for name, source in (("README.TXT", os.path.join(ROOT, "dist", "dos", "README.TXT")),
                         ("FILE_ID.DIZ", os.path.join(ROOT, "dist", "dos", "FILE_ID.DIZ")),
                         ("LICENSE.TXT", os.path.join(ROOT, "LICENSE"))):
        try:
            with open(source, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise ReleaseError("cannot read %s: %s" % (source, e.strerror))
        for key, value in fill.items():
            text = text.replace(key, value)
        out[name] = dos_text(text, name)
    diz = out["FILE_ID.DIZ"].decode("cp850").split("\r\n")[:-1]
    if len(diz) > DIZ_LINES or any(len(line) > DIZ_WIDTH for line in diz):
        raise ReleaseError("FILE_ID.DIZ must be at most %d lines of %d characters" %
                           (DIZ_LINES, DIZ_WIDTH))
    return out


def find(folder, name):
    """The entry of folder whose name is `name` in any case, or None."""
    for entry in sorted(os.listdir(folder)):
        if entry.upper() == name:
            return os.path.join(folder, entry)
    return None


def collect(build):
    """(name in the zip, path) of the program and the media files, names in DOS form."""
    if not os.path.isdir(build):
        raise ReleaseError("%s is not a folder" % build)
    files = []
    exe = find(build, "MODE13.EXE")
    if not exe or not os.path.isfile(exe):
        raise ReleaseError("%s holds no MODE13.EXE" % build)
    files.append(("MODE13.EXE", exe))
    for folder in MEDIA_FOLDERS:
        path = find(build, folder)
        if not path or not os.path.isdir(path):
            raise ReleaseError("%s holds no %s folder" % (build, folder.lower()))
        names = sorted(os.listdir(path))
        if not names:
            raise ReleaseError("%s is empty" % path)
        seen = set()
        for name in names:
            full = os.path.join(path, name)
            if not os.path.isfile(full):
                raise ReleaseError("%s is not a file" % full)
            short = dos_name(name)
            if short in seen:
                raise ReleaseError("%s: two files are both %s in DOS" % (path, short))
            seen.add(short)
            files.append((folder + "/" + short, full))
    return files


def entry(name, stamp, attributes):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 0  # MS-DOS: the external attributes are DOS attributes
    info.external_attr = attributes
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_release(build, out_path):
    stamp = epoch_time()
    contents = {}
    for name, path in collect(build):
        with open(path, "rb") as f:
            contents[name] = f.read()
    contents.update(texts())
    folders = {name.split("/")[0] + "/" for name in contents if "/" in name}
    names = sorted(set(contents) | folders)
    partial = out_path + ".part"
    try:
        with zipfile.ZipFile(partial, "w") as z:
            for name in names:
                if name in folders:
                    info = entry(name, stamp, DOS_DIRECTORY)
                    info.compress_type = zipfile.ZIP_STORED
                    z.writestr(info, b"")
                else:
                    z.writestr(entry(name, stamp, DOS_ARCHIVE), contents[name], compresslevel=9)
        os.replace(partial, out_path)
    except BaseException:
        if os.path.exists(partial):
            os.remove(partial)
        raise
    return names


def main(argv):
    parser = argparse.ArgumentParser(description="Pack the DOS release zip from a DOS build folder.")
    parser.add_argument("build")
    parser.add_argument("-o", "--output")
    args = parser.parse_args(argv)
    out = args.output or os.path.join(args.build, "mode13-dos.zip")
    try:
        names = write_release(args.build, out)
    except ReleaseError as e:
        print("make-dos-release: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("make-dos-release: %s: %s" % (e.filename or out, e.strerror), file=sys.stderr)
        return 1
    print("%s: %d entries" % (out, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
