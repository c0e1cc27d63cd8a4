#!/usr/bin/env bash
# s3m.sh -- fetches S3M songs from Debian game-data packages into the build folder and compares
# the module player with openmpt123 on them. The songs are never committed; without them the
# comparison is skipped.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD:-build-test}"
songs="$build/s3m-songs"
packages=(njam-data pachi-data pingus-data)
if ! ls "$songs"/*.s3m >/dev/null 2>&1; then
    work=$(mktemp -d)
    chmod 755 "$work"
    fetch() { (cd "$work" && apt-get download -qq "${packages[@]}") >/dev/null 2>&1; }
    fetch || { apt-get update -qq >/dev/null 2>&1 && fetch; } || echo "s3m: cannot download ${packages[*]}"
    mkdir -p "$songs"
    for deb in "$work"/*.deb; do
        [ -f "$deb" ] || continue
        dpkg-deb -x "$deb" "$work/x"
    done
    [ -d "$work/x" ] && find "$work/x" -iname '*.s3m' -exec cp {} "$songs/" \;
    rm -rf "$work"
fi
if [ ! -x "$build/module_compare_test" ]; then
    echo "s3m: $build/module_compare_test is not built"
    exit 1
fi
MODE13_S3M_SONGS="$songs" "$build/module_compare_test"
