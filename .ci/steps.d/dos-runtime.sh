#!/usr/bin/env bash
# dos-runtime.sh -- the DOS image leaves no symbol undefined (without nasm, the runtime's own gaps
# only: what the real PC's assembly gives aside), no object holds an instruction the 486 lacks,
# and the 64-bit helpers compiled for the 486 give the compiler's results.
set -euo pipefail
cd "$(dirname "$0")/../.."
if command -v nasm >/dev/null; then
    python3 scripts/dos-symbols.py
else
    python3 scripts/dos-symbols.py --runtime
fi
scripts/dos-runtime-i386.sh
