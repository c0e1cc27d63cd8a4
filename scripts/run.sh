#!/usr/bin/env bash
# run.sh -- plays the show in a window, or records it when there is no display or none answers.
# Usage: run.sh MODE13 RECORDING [arguments for the show...]
set -euo pipefail
exe="$1"
recording="$2"
shift 2
record() { # WHY ARGS...
    local reason=$1
    shift
    echo "$reason: recording the show to $recording instead ($exe /REC $recording /FAST${*:+ $*})."
}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${MODE13_HEADLESS:-}" = 1 ]; then
    if [ "${MODE13_HEADLESS:-}" = 1 ]; then record "MODE13_HEADLESS=1, no window" "$@"
    else record "No display" "$@"; fi
    exec "$exe" /REC "$recording" /FAST "$@"
fi

# A display is named: the show refuses a live run when none answers there, with a line saying
# why and one suggesting a recording. Those two are kept back, the rest of standard error goes
# through; the filter ignores the stop signals, which are the show's to handle.
why=$(mktemp)
trap 'rm -f "$why"' EXIT
filter() {
    trap '' INT QUIT TERM HUP
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        case "$line" in
        "mode13: cannot open a window: "*) printf '%s\n' "${line#*window: }" >"$why" ;;
        "mode13: record the show instead"*) ;;
        *) printf '%s\n' "$line" >&2 ;;
        esac
    done
}
exec 3> >(filter)
filter_pid=$!
set +e
"$exe" "$@" 2>&3 3>&-
rc=$?
set -e
exec 3>&-
wait "$filter_pid" || true
if [ "$rc" = 1 ] && [ -s "$why" ]; then
    reason=$(cat "$why")
    record "${reason^}" "$@"
    rm -f "$why"
    exec "$exe" /REC "$recording" /FAST "$@"
fi
exit "$rc"
