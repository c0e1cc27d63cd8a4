#!/usr/bin/env bash
# run.sh -- plays the show in a window, or records it when there is no display.
set -euo pipefail
exe="$1"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${MODE13_HEADLESS:-}" ]; then
    exec "$exe"
fi
echo "No display: recording the show to DEMO.AVI instead (mode13 /REC DEMO.AVI /FAST)."
exec "$exe" /REC DEMO.AVI /FAST
