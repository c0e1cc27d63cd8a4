#!/usr/bin/env bash
# dos-runtime-i386.sh -- builds the runtime's 64-bit helpers for the 486 as the DOS image does and
# checks them, on this machine in 32-bit mode, against the compiler's own (a host program: it
# links the host's libraries; the image never does). Prints the timings; exits 1 on a wrong result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -m32 -march=i486 -mno-sse -mno-mmx -fcf-protection=none -fno-pie -no-pie -O2 \
    -Wall -Wextra -Werror -I"$root" -I"$root/tests" "$root/tests/dos_runtime/i386_check.cpp" \
    "$root/platform/dos/runtime/rt_libgcc.cpp" -o "$out/i386_check"
"$out/i386_check"
