#!/usr/bin/env bash
# run.sh -- plays the show in a window, or records it when there is no display.
# Usage: run.sh MODE13 RECORDING [arguments for the show...]
set -euo pipefail
exe="$1"
recording="$2"
shift 2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${MODE13_HEADLESS:-}" ]; then
    exec "$exe" "$@"
fi
echo "No display: recording the show to $recording instead (mode13 /REC $recording /FAST${*:+ $*})."
exec "$exe" /REC "$recording" /FAST "$@"
