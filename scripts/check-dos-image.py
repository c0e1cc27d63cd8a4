#!/usr/bin/env python3
"""check-dos-image.py -- refuses a DOS image holding an instruction that an i486 with an FPU lacks.

Usage: check-dos-image.py [--allow-cpuid FUNCTION]... IMAGE
       check-dos-image.py --binary START:END [--allow-cpuid-at ADDRESS]... FLAT_IMAGE

IMAGE is the linked i386 ELF (or an object file): its code sections are disassembled with
objdump and every instruction is checked. A flat image has no sections, so the code's byte
range must be given (hexadecimal offsets, END exclusive). Refused, each with its address and
function: ENDBR32, CMOVcc, FCMOVcc, FCOMI/FUCOMI, FISTTP, the long NOP (0F 1F), any MMX, SSE or
AVX instruction or register, RDTSC, RDMSR/WRMSR, RDPMC, CMPXCHG8B, SYSENTER/SYSCALL, FXSAVE and
the fences, POPCNT/LZCNT/MOVBE and every other two-byte opcode the i486 does not have, and bytes
objdump cannot decode. CPUID is allowed only inside the functions named with --allow-cpuid (the
loader's processor check). UD2 is allowed: it faults on every processor, as it is meant to.
Exit status 0 when the image is clean, 1 when something is refused, 2 on a usage or tool error.
"""
import argparse
import re
import subprocess
import sys

PREFIXES = {0x66, 0x67, 0xF2, 0xF3, 0xF0, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65}

# Second bytes of the two-byte opcodes (0F xx) an i486 executes.
I486_0F = set()
I486_0F.update([0x00, 0x01, 0x02, 0x03, 0x06, 0x08, 0x09, 0x0B])  # system; UD2 faults anyway
I486_0F.update(range(0x20, 0x24))  # MOV to and from control and debug registers
I486_0F.update([0x24, 0x26])  # MOV to and from test registers
I486_0F.update(range(0x80, 0xA0))  # Jcc near, SETcc
I486_0F.update([0xA0, 0xA1, 0xA3, 0xA4, 0xA5, 0xA8, 0xA9, 0xAB, 0xAC, 0xAD, 0xAF])
I486_0F.update(range(0xB0, 0xB8))  # CMPXCHG, LSS, BTR, LFS, LGS, MOVZX
I486_0F.update([0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1])  # BT group, BSF, BSR, MOVSX, XADD
I486_0F.update(range(0xC8, 0xD0))  # BSWAP

# Names for the two-byte opcodes that are refused, for the message.
NAMED_0F = {
    0x05: "SYSCALL", 0x07: "SYSRET", 0x0D: "PREFETCH", 0x0E: "FEMMS", 0x0F: "3DNow!",
    0x1E: "ENDBR32 or hint NOP", 0x1F: "long NOP", 0x30: "WRMSR", 0x31: "RDTSC",
    0x32: "RDMSR", 0x33: "RDPMC", 0x34: "SYSENTER", 0x35: "SYSEXIT", 0x38: "SSSE3/SSE4",
    0x3A: "SSSE3/SSE4", 0xA2: "CPUID", 0xAA: "RSM", 0xAE: "FXSAVE/LDMXCSR/fence",
    0xB8: "POPCNT", 0xB9: "UD1", 0xC7: "CMPXCHG8B group", 0xFF: "UD0",
}
for op in range(0x40, 0x50):
    NAMED_0F[op] = "CMOVcc"
for op in list(range(0x10, 0x18)) + list(range(0x28, 0x30)) + list(range(0x50, 0x80)) + list(
        range(0xC2, 0xC7)) + list(range(0xD0, 0x100)):
    NAMED_0F.setdefault(op, "MMX/SSE")
for op in range(0x18, 0x1F):
    NAMED_0F.setdefault(op, "hint NOP or prefetch")

VECTOR_REGISTER = re.compile(r"%(x|y|z)mm\d|%mm\d|%k[0-7]\b")
LINE = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$")
FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
SECTION = re.compile(r"^Disassembly of section (.+):$")


def x87_problem(op, modrm):
    """The x87 instructions after the i486's FPU: FCMOVcc (P6), FCOMI/FUCOMI (P6), FISTTP (SSE3)."""
    reg = (modrm >> 3) & 7
    if modrm >= 0xC0:
        if op in (0xDA, 0xDB) and modrm < 0xE0:
            return "FCMOVcc"
        if op in (0xDB, 0xDF) and 0xE8 <= modrm <= 0xF7:
            return "FCOMI/FUCOMI"
        return None
    if reg == 1 and op in (0xDB, 0xDD, 0xDF):
        return "FISTTP"
    return None


def problem(raw, text, function, allow_cpuid):
    """Why an instruction (its bytes and objdump's text) is not for an i486, or None."""
    mnemonic = text.split()[0] if text.split() else ""
    if mnemonic in ("(bad)", "ud0", "ud1") or "(bad)" in text:
        return "bytes that are no instruction"
    if VECTOR_REGISTER.search(text):
        return "MMX/SSE/AVX register"
    i = 0
    while i < len(raw) and raw[i] in PREFIXES:
        i += 1
    if i >= len(raw):
        return None
    op = raw[i]
    if op in (0xC4, 0xC5, 0x62, 0x8F) and mnemonic.startswith("v"):
        return "VEX/EVEX/XOP instruction"
    if op == 0x0F:
        if i + 1 >= len(raw):
            return "truncated instruction"
        op2 = raw[i + 1]
        if op2 == 0x1E and raw[:i].count(0xF3) and raw[i + 2:i + 3] in (b"\xfb", b"\xfa"):
            return "ENDBR32/ENDBR64"
        if op2 == 0xA2:
            inside = any(function == f or function.startswith(f + ".") for f in allow_cpuid)
            return None if inside else "CPUID outside the processor check"
        if op2 == 0xB8 and 0xF3 in raw[:i]:
            return "POPCNT"
        if op2 == 0xBD and 0xF3 in raw[:i]:
            return "LZCNT"  # on an i486 it would run as BSR, giving another result
        if op2 in I486_0F:
            return None
        return NAMED_0F.get(op2, "two-byte opcode 0F %02X" % op2)
    if 0xD8 <= op <= 0xDF and i + 1 < len(raw):
        return x87_problem(op, raw[i + 1])
    return None


def disassemble(path, binary_range):
    command = ["objdump", "-d", "--insn-width=16", "-w"]
    if binary_range:
        start, end = binary_range
        command = ["objdump", "-D", "-b", "binary", "-m", "i386", "--insn-width=16", "-w",
                   "--start-address=0x%x" % start, "--stop-address=0x%x" % end]
    try:
        out = subprocess.run(command + [path], check=True, capture_output=True, text=True)
    except FileNotFoundError:
        sys.exit("check-dos-image: objdump not found (package binutils)")
    except subprocess.CalledProcessError as e:
        print(e.stderr.strip(), file=sys.stderr)
        sys.exit(2)
    return out.stdout


def check(path, allow_cpuid, binary_range=None, allow_cpuid_at=()):
    """Returns (instruction count, refusals); each refusal is (address, function, text, reason)."""
    function = "?"
    count = 0
    refusals = []
    for line in disassemble(path, binary_range).splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(2)
            continue
        if SECTION.match(line):
            function = "?"
            continue
        m = LINE.match(line)
        if not m:
            continue
        address = int(m.group(1), 16)
        raw = bytes(int(b, 16) for b in m.group(2).split())
        text = m.group(3).strip()
        count += 1
        allowed = set(allow_cpuid)
        if address in allow_cpuid_at:
            allowed.add(function)
        why = problem(raw, text, function, allowed)
        if why:
            refusals.append((address, function, text, why))
    return count, refusals


def main(argv):
    parser = argparse.ArgumentParser(description="Refuse instructions an i486 with an FPU lacks.")
    parser.add_argument("image")
    parser.add_argument("--allow-cpuid", action="append", default=[], metavar="FUNCTION",
                        help="a function whose CPUID is the processor check")
    parser.add_argument("--binary", metavar="START:END",
                        help="a flat image: the code's offsets, hexadecimal, END exclusive")
    parser.add_argument("--allow-cpuid-at", action="append", default=[], metavar="ADDRESS",
                        help="in a flat image, the address of the processor check's CPUID")
    args = parser.parse_args(argv)
    binary_range = None
    if args.binary:
        try:
            start, end = (int(v, 16) for v in args.binary.split(":"))
        except ValueError:
            parser.error("--binary takes START:END in hexadecimal")
        binary_range = (start, end)
    try:
        allow_at = {int(v, 16) for v in args.allow_cpuid_at}
    except ValueError:
        parser.error("--allow-cpuid-at takes a hexadecimal address")
    count, refusals = check(args.image, args.allow_cpuid, binary_range, allow_at)
    if count == 0:
        print("%s: no instructions found" % args.image, file=sys.stderr)
        return 2
    for address, function, text, why in refusals:
        print("%s: 0x%08x <%s>: %s: %s" % (args.image, address, function, text, why))
    if refusals:
        print("%s: %d of %d instructions are not for an i486" % (args.image, len(refusals), count))
        return 1
    print("%s: %d instructions, all for an i486" % (args.image, count))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
