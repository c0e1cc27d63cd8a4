#!/usr/bin/env python3
"""check-layers.py -- fails when a folder of the show includes a header of a folder above it.

The show is built in layers, each folder a library that may include only itself and the folders
below it:

    platform < video < gfx, sound < recorder < toolkit < core < scenes < app

Run from anywhere: python3 scripts/check-layers.py [ROOT]. Prints every offending include as
file:line and exits 1, or prints one line and exits 0.
"""
import os
import re
import sys

# What each folder may include besides itself.
ALLOWED = {
    "platform": set(),
    "video": {"platform"},
    "gfx": {"platform", "video"},
    "sound": {"platform"},
    "recorder": {"platform", "video", "sound"},
    "toolkit": {"platform", "video", "gfx", "sound"},
    "core": {"platform", "video"},
    "scenes": {"platform", "video", "gfx", "sound", "toolkit", "core"},
    "app": {"platform", "video", "gfx", "sound", "recorder", "toolkit", "core", "scenes"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(root):
    faults = []
    for layer, allowed in ALLOWED.items():
        base = os.path.join(root, layer)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".inc")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/")[0]
                        if "/" not in m.group(1) or target == layer or target in allowed:
                            continue
                        if target not in ALLOWED:
                            faults.append(f"{os.path.relpath(path, root)}:{number}: "
                                          f"includes \"{m.group(1)}\", outside the show")
                        else:
                            faults.append(f"{os.path.relpath(path, root)}:{number}: {layer}/ "
                                          f"includes \"{m.group(1)}\", from {target}/ above it")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
