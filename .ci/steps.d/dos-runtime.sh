#!/usr/bin/env bash
# dos-runtime.sh -- the DOS image's runtime leaves nothing the show calls undefined (what the real
# PC gives aside), no object holds an instruction the 486 lacks, and the 64-bit helpers compiled
# for the 486 give the compiler's results.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 scripts/dos-symbols.py --runtime
scripts/dos-runtime-i386.sh
