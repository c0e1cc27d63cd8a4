#!/usr/bin/env bash
# dos.sh -- the DOS program (make dos) run in DOSBox against the native program (make test-dos):
# the same recordings byte for byte, the same texts and exit codes, the runtime's checks, a live
# run that shows pictures and ends on Esc. The whole show in DOSBox (about 4 minutes more) is
# make test-dos DOS_WHOLE=1.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-dos MODE13_WERROR=1
