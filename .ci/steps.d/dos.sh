#!/usr/bin/env bash
# dos.sh -- the DOS program (make dos) run in DOSBox against the native program (make test-dos):
# the same recordings byte for byte, the same texts and exit codes, the runtime's checks. The
# whole show's recording in DOSBox is measured by bench/dos-whole-show.sh instead (too long here).
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-dos MODE13_WERROR=1
