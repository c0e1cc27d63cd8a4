#!/usr/bin/env python3
"""dos-pack.py -- makes MODE13.EXE: the real-mode stub, then the 32-bit image and its relocations.

The image is linked twice, at two bases that differ only in the top byte; every 32-bit word that
differs between the two links is an absolute address, which the loader moves by the load delta.
Usage: dos-pack.py STUB.BIN IMAGE_A.ELF IMAGE_B.ELF OUT.EXE
"""
import struct
import sys

MAGIC = 0x49333130


def load(path):
    data = open(path, "rb").read()
    if data[:4] != b"\x7fELF" or data[4] != 1:
        sys.exit(f"{path}: not a 32-bit ELF file")
    entry, phoff = struct.unpack_from("<II", data, 24)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    segs = []
    for i in range(phnum):
        p_type, off, vaddr, _, filesz, memsz = struct.unpack_from("<IIIIII", data, phoff + i * phentsize)
        if p_type == 1 and memsz:
            segs.append((vaddr, off, filesz, memsz))
    if not segs:
        sys.exit(f"{path}: no loadable segment")
    base = min(s[0] for s in segs)
    file_end = max(s[0] + s[2] for s in segs)
    mem_end = max(s[0] + s[3] for s in segs)
    flat = bytearray(file_end - base)
    for vaddr, off, filesz, _ in segs:
        flat[vaddr - base:vaddr - base + filesz] = data[off:off + filesz]
    return base, entry, bytes(flat), mem_end - base


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    stub = open(sys.argv[1], "rb").read()
    base_a, entry_a, flat_a, mem_a = load(sys.argv[2])
    base_b, entry_b, flat_b, mem_b = load(sys.argv[3])
    delta = (base_b - base_a) & 0xFFFFFFFF
    if delta & 0x00FFFFFF or len(flat_a) != len(flat_b) or mem_a != mem_b or \
            entry_b - base_b != entry_a - base_a:
        sys.exit("the two links differ in more than their base")
    step = delta >> 24
    relocs = []
    i = 0
    while i < len(flat_a):
        if flat_a[i] == flat_b[i]:
            i += 1
            continue
        start = i - 3
        if start < 0 or (flat_b[i] - flat_a[i]) & 0xFF != step or \
                flat_a[start:i] != flat_b[start:i] or (relocs and start < relocs[-1] + 4):
            sys.exit(f"difference at image offset {i:#x} is not an absolute address")
        relocs.append(start)
        i += 1
    if len(stub) % 16:
        sys.exit("the stub's size is not a multiple of 16")
    header = struct.pack("<IIIIII", MAGIC, len(flat_a), mem_a, entry_a, len(relocs), base_a)
    table = b"".join(struct.pack("<I", base_a + r) for r in relocs)
    with open(sys.argv[4], "wb") as out:
        out.write(stub + header + flat_a + table)
    print(f"{sys.argv[4]}: stub {len(stub)} bytes, image {len(flat_a)} bytes "
          f"({mem_a} in memory), {len(relocs)} relocations")


if __name__ == "__main__":
    main()
