#!/usr/bin/env python3
"""check_dos_image_test.py -- the DOS image check refuses each instruction an i486 lacks."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-dos-image.py")

# What an i486 runs: the check must pass all of it (a function of its own in every sample).
CLEAN = """
    push %ebp
    mov %esp,%ebp
    imul $12,%eax,%edx
    bswap %eax
    cmpxchg %ecx,(%ebx)
    xadd %eax,(%ecx)
    rep bsf %eax,%edx
    bsr %eax,%edx
    shld $3,%eax,%edx
    movzbl (%eax),%ecx
    sete %al
    fldl 8(%esp)
    fmull 16(%esp)
    fistpl (%esp)
    fucompp
    fnstsw %ax
    fldcw (%esp)
    fsqrt
    invlpg (%eax)
    wbinvd
    nop
    xchg %ax,%ax
    .byte 0x8d, 0x74, 0x26, 0x00  # lea 0x0(%esi,%eiz,1),%esi: the padding gcc uses for i486
    ud2
    pop %ebp
    ret
"""

# One refused instruction per case: (name, instruction, what the refusal says).
REFUSED = [
    ("endbr", "endbr32", "ENDBR32"),
    ("cmov", "cmovne %eax,%edx", "CMOVcc"),
    ("long_nop", "nopl 0x0(%eax,%eax,1)", "long NOP"),
    ("long_nopw", "nopw 0x0(%eax,%eax,1)", "long NOP"),
    ("sse_move", "movaps %xmm0,%xmm1", "MMX/SSE/AVX"),
    ("sse2_double", "addsd %xmm1,%xmm0", "MMX/SSE/AVX"),
    ("sse2_convert", "cvttsd2si %xmm0,%eax", "MMX/SSE/AVX"),
    ("mmx", "paddb %mm1,%mm0", "MMX/SSE/AVX"),
    ("emms", "emms", "MMX/SSE"),
    ("avx", "vaddps %ymm1,%ymm2,%ymm3", "MMX/SSE/AVX"),
    ("ldmxcsr", "ldmxcsr (%eax)", "FXSAVE/LDMXCSR/fence"),
    ("fence", "sfence", "FXSAVE/LDMXCSR/fence"),
    ("fxsave", "fxsave (%eax)", "FXSAVE/LDMXCSR/fence"),
    ("prefetch", "prefetchnta (%eax)", "hint NOP or prefetch"),
    ("rdtsc", "rdtsc", "RDTSC"),
    ("rdmsr", "rdmsr", "RDMSR"),
    ("rdpmc", "rdpmc", "RDPMC"),
    ("cmpxchg8b", "cmpxchg8b (%esi)", "CMPXCHG8B"),
    ("sysenter", "sysenter", "SYSENTER"),
    ("fcomi", "fcomi %st(1),%st", "FCOMI/FUCOMI"),
    ("fucomip", "fucomip %st(1),%st", "FCOMI/FUCOMI"),
    ("fcmov", "fcmovb %st(1),%st", "FCMOVcc"),
    ("fisttp", "fisttpl (%eax)", "FISTTP"),
    ("popcnt", "popcnt %eax,%edx", "POPCNT"),
    ("lzcnt", "lzcnt %eax,%edx", "LZCNT"),
    ("movbe", "movbe (%eax),%edx", "SSSE3/SSE4"),
    ("cpuid", "cpuid", "CPUID outside the processor check"),
    ("garbage", ".byte 0x0f,0xff,0xc0", "no instruction"),
]


def assemble(directory, name, body):
    source = os.path.join(directory, name + ".s")
    obj = os.path.join(directory, name + ".o")
    with open(source, "w") as f:
        f.write(".text\n")
        for fn, code in body:
            f.write(".globl %s\n.type %s,@function\n%s:\n%s\n" % (fn, fn, fn, code))
    subprocess.run(["as", "--32", "-o", obj, source], check=True)
    return obj


def run_check(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True)


class CheckDosImage(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_clean_i486_code_passes(self):
        obj = assemble(self.dir, "clean", [("show_code", CLEAN)])
        r = run_check(obj)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("all for an i486", r.stdout)

    def test_each_refused_instruction_is_named_with_its_address_and_function(self):
        for name, insn, reason in REFUSED:
            with self.subTest(name):
                # The bad instruction sits after the clean code, so its address is not 0.
                obj = assemble(self.dir, name, [("show_code", CLEAN), ("bad_" + name, insn)])
                r = run_check(obj)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                refused = [l for l in r.stdout.splitlines() if "<" in l]
                self.assertEqual(len(refused), 1, r.stdout)
                self.assertIn("<bad_%s>" % name, refused[0])
                self.assertIn(reason, refused[0])
                address = int(refused[0].split(": ")[1].split()[0], 16)
                self.assertGreater(address, 0)
                self.assertIn("1 of ", r.stdout)

    def test_cpuid_is_allowed_only_in_the_named_processor_check(self):
        obj = assemble(self.dir, "cpu", [("cpu_check", "cpuid\nret"), ("other", "cpuid\nret")])
        r = run_check("--allow-cpuid", "cpu_check", obj)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("<other>", r.stdout)
        self.assertNotIn("<cpu_check>", r.stdout)
        r = run_check("--allow-cpuid", "cpu_check", "--allow-cpuid", "other", obj)
        self.assertEqual(r.returncode, 0, r.stdout)

    @unittest.skipUnless(shutil.which("nasm"), "nasm (package nasm) is not installed")
    def test_flat_image_is_checked_inside_its_code_range_only(self):
        source = os.path.join(self.dir, "flat.asm")
        with open(source, "w") as f:
            # Code, then data whose bytes would decode as CMOV if taken for code.
            f.write("bits 32\nmov eax, 1\ncpuid\nfild dword [eax]\nrdtsc\nret\n"
                    "db 0x0f, 0x44, 0xc0\n")
        flat = os.path.join(self.dir, "flat.bin")
        subprocess.run(["nasm", "-f", "bin", "-o", flat, source], check=True)
        r = run_check("--binary", "0:0c", "--allow-cpuid-at", "5", flat)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        lines = [l for l in r.stdout.splitlines() if "<" in l]
        self.assertEqual(len(lines), 1, r.stdout)
        self.assertIn("0x00000009", lines[0])
        self.assertIn("RDTSC", lines[0])
        r = run_check("--binary", "0:0c", flat)
        self.assertEqual(r.returncode, 1)
        self.assertIn("CPUID outside", r.stdout)
        self.assertNotIn("CMOV", r.stdout)

    def test_bad_input_gives_a_message_and_status_2(self):
        missing = os.path.join(self.dir, "missing.elf")
        r = run_check(missing)
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.strip())
        empty = assemble(self.dir, "data", [])
        r = run_check(empty)
        self.assertEqual(r.returncode, 2)
        self.assertIn("no instructions", r.stderr)


if __name__ == "__main__":
    unittest.main()
