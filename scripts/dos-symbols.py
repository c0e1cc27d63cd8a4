#!/usr/bin/env python3
"""dos-symbols.py -- which symbols the DOS image needs and who gives them.

Compiles the show's code above platform/ (less the host's entries), platform/dos/*.cpp with the
calls every PC shares (platform/*.cpp) and the runtime (platform/dos/runtime/*.cpp) for the 486 as the image is built, assembles the image's
platform/dos/*.asm (those nasm takes as elf32) and reads the symbols the linker scripts
(platform/dos/*.ld) define, then:

    python3 scripts/dos-symbols.py           lists the symbols no object defines; exit 1 if any
    python3 scripts/dos-symbols.py --needs   lists what the show's objects take from outside
                                             them, each with the objects that take it
    --runtime                                leaves out what the real PC gives (pc_*, worker_*,
                                             dos_*, rt_sys_*, the linker script's symbols): the
                                             runtime's own gaps only
    --keep DIR                               leaves the objects in DIR

It also fails when an object holds an instruction the 486 lacks (cmov, endbr32).
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SHOW = ["core", "video", "gfx", "sound", "recorder", "toolkit", "scenes", "app"]
HOST_ONLY = {"app/host_main.cpp", "app/host_run.cpp", "app/web_main.cpp"}
# The image's flags (platform/dos/CMakeLists.txt), which the symbols depend on.
FLAGS = ["-std=c++20", "-m32", "-march=i486", "-mno-sse", "-mno-sse2", "-mno-mmx", "-mno-3dnow",
         "-mfpmath=387", "-fcf-protection=none", "-fno-pie", "-fno-pic", "-fno-stack-protector",
         "-fno-exceptions", "-fno-rtti", "-fno-asynchronous-unwind-tables", "-fno-unwind-tables",
         "-fno-threadsafe-statics", "-fno-delete-null-pointer-checks", "--param=min-pagesize=0",
         "-O2", "-Wall", "-Wextra", "-I" + ROOT]
RUNTIME_FLAGS = ["-ffreestanding", "-fno-tree-loop-distribute-patterns", "-DMODE13_DOS_RUNTIME"]
# What platform/dos itself (its C++, assembly and linker script) gives the image.
REAL_PC = re.compile(r"^(pc_|worker_|dos_|rt_sys_|__init_array_|__bss_)")
FORBIDDEN = re.compile(r"\s(cmov[a-z]*|endbr32)\s")


def sources():
    show = []
    for layer in SHOW:
        for path in sorted(glob.glob(os.path.join(ROOT, layer, "*.cpp"))):
            if os.path.relpath(path, ROOT) not in HOST_ONLY:
                show.append(path)
    dos = sorted(glob.glob(os.path.join(ROOT, "platform", "dos", "*.cpp")) +
                 glob.glob(os.path.join(ROOT, "platform", "*.cpp")))
    runtime = sorted(glob.glob(os.path.join(ROOT, "platform", "dos", "runtime", "*.cpp")))
    return show, dos, runtime


def assemble(out_dir):
    """The image's assembly: the .asm files that assemble as elf32 (the real-mode stub does not)."""
    objects = {}
    for source in sorted(glob.glob(os.path.join(ROOT, "platform", "dos", "*.asm"))):
        obj = os.path.join(out_dir, os.path.relpath(source, ROOT).replace("/", "_") + ".o")
        try:
            r = subprocess.run(["nasm", "-f", "elf32", "-o", obj, source], capture_output=True)
        except FileNotFoundError:
            return objects
        if r.returncode == 0:
            objects[os.path.relpath(source, ROOT)] = obj
        elif os.path.exists(obj):
            os.remove(obj)
    return objects


def script_symbols():
    names = set()
    for script in glob.glob(os.path.join(ROOT, "platform", "dos", "*.ld")):
        with open(script, encoding="utf-8") as f:
            names |= set(re.findall(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*=[^=]", f.read()))
    return names


def compile_one(source, out_dir, extra):
    obj = os.path.join(out_dir, os.path.relpath(source, ROOT).replace("/", "_") + ".o")
    r = subprocess.run(["g++", *FLAGS, *extra, "-c", source, "-o", obj],
                       capture_output=True, text=True)
    return source, obj, r.returncode, r.stderr


def symbols(obj, defined):
    args = ["nm", "--defined-only"] if defined else ["nm", "-u"]
    out = subprocess.run(args + [obj], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        if defined and len(parts) == 3 and parts[1] not in "bdrt" or not defined:
            names.add(parts[-1])
    return names


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    return dict(zip(names, out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--needs", action="store_true")
    parser.add_argument("--runtime", action="store_true")
    parser.add_argument("--keep")
    args = parser.parse_args()
    show, dos, runtime = sources()
    out_dir = args.keep or tempfile.mkdtemp(prefix="mode13-dos-symbols-")
    os.makedirs(out_dir, exist_ok=True)
    jobs = [(s, []) for s in show + dos] + [(s, RUNTIME_FLAGS) for s in runtime]
    objects = {}
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for source, obj, code, err in pool.map(lambda j: compile_one(j[0], out_dir, j[1]), jobs):
            rel = os.path.relpath(source, ROOT)
            if code != 0 or err:
                sys.stderr.write(err)
            if code != 0:
                print(f"{rel}: does not compile for the 486", file=sys.stderr)
                failed = True
                continue
            objects[rel] = obj
    if failed:
        return 1
    assembled = assemble(out_dir)
    for rel, obj in objects.items():
        listing = subprocess.run(["objdump", "-d", obj], capture_output=True, text=True).stdout
        bad = sorted(set(m.group(1) for m in FORBIDDEN.finditer(listing)))
        if bad:
            print(f"{rel}: holds {', '.join(bad)}, which the 486 lacks", file=sys.stderr)
            failed = True
    show_rel = {os.path.relpath(s, ROOT) for s in show}
    if args.needs:
        defined = set()
        for rel in show_rel:
            defined |= symbols(objects[rel], True)
        takers = {}
        for rel in sorted(show_rel):
            for name in symbols(objects[rel], False) - defined:
                takers.setdefault(name, []).append(rel)
        names = demangle(sorted(takers))
        for name in sorted(takers, key=lambda n: names[n]):
            print(f"{names[name]}\t{' '.join(takers[name])}")
    else:
        defined, undefined = script_symbols(), set()
        for obj in list(objects.values()) + list(assembled.values()):
            defined |= symbols(obj, True)
            undefined |= symbols(obj, False)
        missing = sorted(undefined - defined)
        names = demangle(missing)
        if args.runtime:
            missing = [name for name in missing if not REAL_PC.match(names[name])]
        for name in missing:
            print(names[name])
        if missing:
            print(f"{len(missing)} symbol(s) the image would lack", file=sys.stderr)
            failed = True
    if not args.keep:
        for obj in list(objects.values()) + list(assembled.values()):
            os.remove(obj)
        os.rmdir(out_dir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
