#!/usr/bin/env python3
"""pc-facts.py -- what DOSBox's PC holds that the show reads, against the modelled PC.

Assembles pcfacts.asm (nasm), runs it in DOSBox without a window or sound, and compares the BIOS
ROM's 8x8 character table at F000:FA6E (codes 0..127) with platform/model/rom_font_8x8.inc and
DOSBox's BLASTER with the modelled one. Prints each code whose rows differ, with its rows in both.
Usage: pc-facts.py [--dosbox PROGRAM] [--write-inc FILE]
  --write-inc FILE  also writes DOSBox's table in the layout of rom_font_8x8.inc
Exit status 0 when both agree, 1 when something differs, 2 when DOSBox or nasm cannot be run.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MODEL_FONT = os.path.join(ROOT, "platform", "model", "rom_font_8x8.inc")
MODEL_SERVICES = os.path.join(ROOT, "platform", "model", "dos_services.cpp")


def read_model_font():
    with open(MODEL_FONT) as f:
        text = re.sub(r"//.*", "", f.read())
    data = bytes(int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{2}", text))
    if len(data) != 1024:
        sys.exit("pc-facts: %s holds %d bytes, not 1024" % (MODEL_FONT, len(data)))
    return data


def read_model_blaster():
    with open(MODEL_SERVICES) as f:
        m = re.search(r'"BLASTER"\) == 0\) return "([^"]*)"', f.read())
    return m.group(1) if m else None


def run_dosbox(dosbox, folder):
    conf = os.path.join(folder, "pcfacts.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=max\n"
                "[autoexec]\nmount c \"%s\"\nc:\nPCFACTS.COM\nexit\n" % folder)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    try:
        subprocess.run([dosbox, "-conf", conf, "-noconsole"], env=env, cwd=folder, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    except (FileNotFoundError, subprocess.TimeoutExpired) as e:
        print("pc-facts: cannot run %s: %s" % (dosbox, e), file=sys.stderr)
        sys.exit(2)
    paths = [os.path.join(folder, n) for n in ("ROMFONT.BIN", "ENV.BIN")]
    if not all(os.path.exists(p) for p in paths):
        print("pc-facts: the program wrote nothing under DOSBox", file=sys.stderr)
        sys.exit(2)
    with open(paths[0], "rb") as f:
        font = f.read()
    with open(paths[1], "rb") as f:
        env_block = f.read()
    strings = [s.decode("cp437") for s in env_block.split(b"\0") if s]
    return font, dict(s.split("=", 1) for s in strings if "=" in s)


def rows(data, code):
    return " ".join("%02X" % b for b in data[code * 8:code * 8 + 8])


def picture(data, code):
    return ["".join("#" if b & (0x80 >> x) else "." for x in range(8))
            for b in data[code * 8:code * 8 + 8]]


def write_inc(path, font):
    with open(path, "w") as f:
        f.write("// rom_font_8x8.inc -- codes 0..127 of the 8x8 set as the BIOS ROM holds them at\n"
                "// 0xFFA6E: 1024 bytes, 8 per code, top row first. Read from DOSBox's ROM by\n"
                "// scripts/dos/pc-facts.py; include it inside an array initializer.\n")
        for c in range(128):
            f.write(", ".join("0x%02X" % b for b in font[c * 8:c * 8 + 8]) + ",\n")


def main(argv):
    parser = argparse.ArgumentParser(description="Compare DOSBox's ROM font and BLASTER with the model's.")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--write-inc", metavar="FILE")
    args = parser.parse_args(argv)
    if not shutil.which("nasm"):
        print("pc-facts: nasm is not installed", file=sys.stderr)
        return 2
    model = read_model_font()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(folder, "PCFACTS.COM"),
                        os.path.join(HERE, "pcfacts.asm")], check=True)
        font, env = run_dosbox(args.dosbox, folder)
    if len(font) != 1024:
        print("pc-facts: the ROM dump holds %d bytes" % len(font), file=sys.stderr)
        return 2
    if args.write_inc:
        write_inc(args.write_inc, font)
    differ = [c for c in range(128) if font[c * 8:c * 8 + 8] != model[c * 8:c * 8 + 8]]
    for c in differ:
        shown = chr(c) if 32 <= c < 127 else "."
        print("code %3d (%s): model %s, DOSBox %s" % (c, shown, rows(model, c), rows(font, c)))
        for m, d in zip(picture(model, c), picture(font, c)):
            print("    %s   %s" % (m, d))
    print("ROM 8x8 font: %d of 128 codes differ%s" % (
        len(differ), (": " + " ".join(str(c) for c in differ)) if differ else ""))
    blaster, model_blaster = env.get("BLASTER"), read_model_blaster()
    print("BLASTER: DOSBox %r, model %r" % (blaster, model_blaster))
    return 1 if differ or blaster != model_blaster else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
