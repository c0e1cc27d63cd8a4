#!/usr/bin/env bash
# package.sh -- the Debian package, as a distribution and a desktop judge it:
#  1. `make deb` twice, in two folders: the packages and the programs must be byte-identical and
#     hold no path of either folder. The second build compiles anew (ccache stores its results
#     but serves none), so that equal bytes say the compiler wrote the same in another folder;
#  2. lintian: no error and no warning (informational tags are shown; overrides carry reasons);
#  3. the menu entry, the metainfo and the manual pages pass their validators; the main page
#     names every option of -h and every variable of the README's Environment table;
#  4. the package unpacked into a throw-away root: Depends names the package of every library its
#     programs load; no maintainer script or conffile (apt-get remove leaves nothing behind); the
#     unpacked program finds its media and records 5 s, which ffprobe reads back; the icon
#     renders in docs/ are the packaged icons.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}
scripts/install-deps.sh test # the checkers (scripts/deps/test-deb.txt); make deb installs the rest

# 1. Two builds, two folders.
build() { # DIR [ENV...]
    local dir=$1
    shift
    if ! env "$@" make --no-print-directory deb DEB_DIR="$dir" >"$dir.log" 2>&1; then
        tail -n 40 "$dir.log"
        fail "make deb failed in $dir"
    fi
}
build "$tmp/a"
build "$tmp/b" CCACHE_RECACHE=1
deb=$(cd "$tmp/a" && ls mode13_*.deb)
dbg=$(cd "$tmp/a" && ls mode13-dbgsym_*.deb)
obj=$(cd "$tmp/a/src" && ls -d obj-*)
for f in "$deb" "$dbg" "src/$obj/mode13" "src/$obj/s3mrender" "src/$obj/mediapreview" \
    "src/$obj/fontsheet"; do
    cmp "$tmp/a/$f" "$tmp/b/$f" || fail "$f differs between two builds of one tree"
done
echo "two builds in two folders: $deb, $dbg and the unstripped programs are byte-identical"
mkdir "$tmp/root"
dpkg-deb -x "$tmp/a/$deb" "$tmp/root"
for dir in "$tmp/a" "$tmp/b"; do
    found=$(grep -rlaF "$dir" "$tmp/root" "$tmp/a/src/$obj"/{mode13,s3mrender,mediapreview,fontsheet} ||
        true)
    [ -z "$found" ] || fail "the build folder $dir is written in: $found"
done

# 2. lintian.
echo "lintian $deb $dbg:"
set +e
lintian --display-info --fail-on error,warning "$tmp/a/$deb" "$tmp/a/$dbg" >"$tmp/lintian.txt" 2>&1
rc=$?
set -e
grep -v 'running with root privileges' "$tmp/lintian.txt" >"$tmp/tags.txt" || true
cat "$tmp/tags.txt"
[ $rc = 0 ] || fail "lintian reports an error or a warning (exit status $rc)"
echo "lintian: no error, no warning ($(grep -c '' "$tmp/tags.txt") informational lines)"

# 3. Validators.
share=$tmp/root/usr/share
desktop-file-validate "$share/applications/mode13.desktop" || fail "desktop-file-validate"
metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
pages=$(find "$share/man" -name '*.gz' | sort)
[ "$(echo "$pages" | wc -l)" = 4 ] || fail "not four manual pages: $pages"
for page in $pages; do
    # What lintian runs, and groff's own warnings.
    warnings=$( {
        LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
            >/dev/null
        zcat "$page" | groff -ww -z -man
    } 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for bin in "$tmp"/root/usr/bin/*; do
    compgen -G "$share/man/man[16]/$(basename "$bin").[16].gz" >/dev/null ||
        fail "no manual page for $(basename "$bin")"
done
page=$(zcat "$share/man/man6/mode13.6.gz" | groff -man -Tascii -P-cbou 2>/dev/null)
options=$("$tmp/root/usr/bin/mode13" -h | grep -oE '(^| |\[)(/[A-Z?]+|--?[a-z]+)' | tr -d ' [' |
    sort -u)
variables=$(sed -n '/^## Environment/,/^## /p' README.md | grep -oE '^\| `[A-Z0-9_]+`' | tr -d '|` ')
for word in $options $variables; do
    grep -qF -- "$word" <<<"$page" || fail "mode13(6) does not name $word"
done
echo "menu entry, metainfo and manual pages valid; mode13(6) names $(echo $options $variables | wc -w) options and variables"

# 4. The package in a throw-away root.
control=$(dpkg-deb --ctrl-tarfile "$tmp/a/$deb" | tar -t | sort | tr '\n' ' ')
[ "$control" = "./ ./control ./md5sums " ] || fail "maintainer scripts or conffiles: $control"
depends=$(dpkg-deb -f "$tmp/a/$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for bin in "$tmp"/root/usr/bin/*; do
    # The libraries it needs itself (theirs are their packages' business), where ldd finds them.
    needed=$(objdump -p "$bin" | awk '$1 == "NEEDED" {print $2}')
    [ -n "$needed" ] || fail "$(basename "$bin") needs no library?"
    for name in $needed; do
        lib=$(ldd "$bin" | awk -v n="$name" '$1 == n && $3 ~ /^\// {print $3}')
        [ -n "$lib" ] || fail "$(basename "$bin"): $name not found"
        pkg=$(dpkg -S "$(realpath "$lib")" 2>/dev/null || dpkg -S "$lib") || fail "no package has $lib"
        pkg=${pkg%%:*}
        grep -qxF "$pkg" <<<"$depends_names" ||
            fail "$(basename "$bin") loads $lib of $pkg, which Depends does not name"
    done
done
mkdir "$tmp/rec"
(cd "$tmp/rec" && MODE13_HEADLESS=1 "$tmp/root/usr/bin/mode13" /REC x.avi /FAST /TIME 5 \
    >report.txt 2>stderr.txt) || fail "the unpacked program failed: $(cat "$tmp/rec/stderr.txt")"
cat "$tmp/rec/report.txt"
grep -qx 'Enregistrement x.avi : termine' "$tmp/rec/report.txt" || fail "no recording"
grep -qx '350 images, 5,00 s' "$tmp/rec/report.txt" || fail "the recording is not 5 s long"
if grep -q 'not found' "$tmp/rec/stderr.txt"; then fail "media not found: $(cat "$tmp/rec/stderr.txt")"; fi
streams=$(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 \
    "$tmp/rec/x.avi" | sort | tr '\n' ' ')
[[ "$streams" == *"zmbv,350 "* && "$streams" == *"pcm_s16le,"* ]] ||
    fail "ffprobe reads $streams from the installed program's recording"
for size in 48 256; do
    cmp "docs/icon-$size.png" "$share/icons/hicolor/${size}x$size/apps/mode13.png" ||
        fail "docs/icon-$size.png is not the packaged icon"
done
echo "package $deb: $(stat -c %s "$tmp/a/$deb") bytes; unpacked, it recorded 5 s ($streams)"
