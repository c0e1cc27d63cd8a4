#!/usr/bin/env bash
# build-deb.sh -- builds the binary Debian package of the show from the files git tracks (with
# their changes, and new files not ignored), copied into OUT/src, so that dpkg-buildpackage, which
# writes its packages beside the tree it builds, writes them into OUT: OUT/mode13_<version>_<arch>.deb
# (and the -dbgsym package, .buildinfo and .changes).
# Usage: scripts/build-deb.sh [OUT]   (default build-deb; a relative OUT is taken from the tree's top)
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "build-deb: needs a git checkout (it packages the files git tracks)" >&2; exit 1; }
out=${1:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
src=$out/src
rm -rf "$src" "$out"/mode13_* "$out"/mode13-dbgsym_*
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
# ccache, when there is one, keeps its usual cache (debhelper gives the build a HOME of its own)
# and sees paths relative to the copy, so that copies in other folders share its results.
if command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR CCACHE_BASEDIR=$src
fi
cd "$src"
dpkg-buildpackage -b -us -uc -j"${JOBS:-$(nproc)}"
ls -l "$out"/*.deb
