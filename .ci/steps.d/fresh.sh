#!/usr/bin/env bash
# fresh.sh -- the README's commands on a fresh minimal Debian 12 (debootstrap --variant=minbase,
# from the mirror apt uses here), a root under build-fresh/ entered with unshare and chroot, with
# a clean environment and no display:
#  1. the README's first command as root (apt-get install make git), then the tree cloned for
#     three accounts: root, a sudoer (sudo without a password) and a plain user;
#  2. the plain user before sudo is installed, and after (not a sudoer): make run stops at once
#     with one message naming the packages and the root command that installs them;
#  3. the sudoer: make run installs through sudo (debconf must not complain: the frontend reaches
#     apt), builds only the show and records it whole to build/DEMO.AVI; with a DISPLAY where no
#     server answers it records as well;
#     the README's Install commands build only what they install, which records from ~/.local;
#  4. root: make deb installs the packaging tools and builds the package, which installs, records
#     and is purged without a trace;
#  5. the plain user: make test names the test packages; the command it gives, run by root,
#     installs them; then make test's own commands as the plain user up to the build, and one
#     test built and passed (make test itself runs at the top of .ci/run). FRESH_TEST=full runs
#     the whole make test there instead.
# FRESH_JOBS=n builds with n jobs (default: all the cores).
# Needs root (debootstrap, chroot, namespaces) and the mirror; without them it says why and
# runs the closest check: the message of a user without sudo, on this machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
fail() {
    echo "fresh: $*" >&2
    exit 1
}
start=$(date +%s)
stamp() { echo "== fresh: $1 ($(($(date +%s) - start)) s)"; }
work=$top/build-fresh
logs=$work/logs

# The message of a user without sudo, checked on this machine: sudo out of the PATH, and every
# package reported missing.
closest_check() { # WHY
    echo "fresh: $1; checking the message of a user without sudo here instead"
    local fake
    fake=$(mktemp -d)
    trap 'rm -rf "$fake"' RETURN
    printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
    chmod +x "$fake/dpkg-query"
    for tool in bash id cat dirname grep; do ln -s "$(command -v $tool)" "$fake/$tool"; done
    set +e
    env -i PATH="$fake" bash scripts/install-deps.sh build >"$fake/out.txt" 2>&1
    rc=$?
    set -e
    cat "$fake/out.txt"
    [ $rc != 0 ] || fail "without sudo the install reports success"
    grep -q "sudo is not installed" "$fake/out.txt" || fail "no word on the missing sudo"
    grep -q "as root, run: apt-get install --no-install-recommends .*libsdl2-dev" "$fake/out.txt" ||
        fail "the message does not give the root command with the packages"
    echo "fresh: a user without sudo is told the packages and the root command"
}
if [ "$(id -u)" != 0 ]; then
    closest_check "not root (debootstrap and chroot need it)"
    exit 0
fi
if ! unshare --mount --pid --fork --mount-proc true 2>/dev/null; then
    closest_check "no mount and process namespaces here (a container without the privilege?)"
    exit 0
fi
scripts/install-deps.sh test # debootstrap (scripts/deps/test-fresh.txt)

# The mirror apt uses here: the first Debian archive in its sources.
mirror=$({
    grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}'
    grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{print $2}'
} | grep -m1 -E '/debian/?$' || true)
[ -n "$mirror" ] || fail "no Debian mirror in /etc/apt/sources.list*"

# 1. A fresh root: the minimal system is made once and kept as a tarball in build-fresh/; each
# run unpacks it anew (install-deps.sh updates apt's lists before it installs).
stamp "a fresh root from $mirror"
root=$work/root
rm -rf "$root" "$logs"
mkdir -p "$logs"
if [ ! -s "$work/minbase.tar" ]; then
    if ! debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >"$logs/debootstrap.txt" 2>&1; then
        tail -n 5 "$logs/debootstrap.txt"
        rm -rf "$work/bootstrap"
        closest_check "debootstrap failed (no mirror within reach?)"
        exit 0
    fi
    tar -C "$work/bootstrap" -cf "$work/minbase.tar.part" .
    mv "$work/minbase.tar.part" "$work/minbase.tar"
    rm -rf "$work/bootstrap"
fi
mkdir "$root"
tar -C "$root" -xf "$work/minbase.tar"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# ACCOUNT COMMAND: runs COMMAND with bash in the root as ACCOUNT (root, sudoer or plain), from
# its clone of the tree, with the environment of a fresh login and no display. Its own mount and
# process namespaces: nothing it mounts or starts outlives it.
as() {
    local account=$1 id=0 home=/root
    shift
    case "$account" in
    sudoer) id=2001 home=/home/sudoer ;;
    plain) id=2002 home=/home/plain ;;
    esac
    unshare --mount --pid --fork --mount-proc="$root/proc" \
        chroot --userspec="$id:$id" "$root" \
        env -i HOME="$home" USER="$account" LOGNAME="$account" LANG=C.UTF-8 TERM=dumb \
        ${FRESH_JOBS:+JOBS=$FRESH_JOBS} \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd \"\$HOME\" && { [ ! -d mode13 ] || cd mode13; } && $*"
}

stamp "apt-get install make git, as root"
as root "apt-get update -qq && apt-get install -y -qq make git" >"$logs/make-git.txt" 2>&1 ||
    { tail -n 20 "$logs/make-git.txt"; fail "make and git do not install"; }
as root "groupadd -g 2001 sudoer && useradd -m -u 2001 -g 2001 -s /bin/bash sudoer &&
    groupadd -g 2002 plain && useradd -m -u 2002 -g 2002 -s /bin/bash plain"
# The tree as a clone holds it, with this tree's changes on top (what make deb packages).
clone() { # HOME-IN-ROOT ID
    local dest=$root$1/mode13
    git clone -q --no-local "$top" "$dest"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$dest"
    chown -R "$2:$2" "$dest"
}
clone /root 0
clone /home/sudoer 2001
clone /home/plain 2002

# The output of one command in the root, kept in logs/NAME.txt; its exit status is RC's.
run() { # NAME ACCOUNT COMMAND
    local name=$1
    shift
    set +e
    as "$@" >"$logs/$name.txt" 2>&1
    rc=$?
    set -e
}
expect_message() { # NAME PACKAGE: a stop with the one message, naming PACKAGE
    local out=$logs/$1.txt
    [ $rc != 0 ] || fail "$1: reports success"
    grep -q "^install-deps: as root, run: apt-get install --no-install-recommends .*\b$2\b" "$out" ||
        { cat "$out"; fail "$1: no root command naming $2"; }
    ! grep -q "Error 127\|command not found" "$out" || { cat "$out"; fail "$1: a command is missing"; }
    ! grep -q "^installing:" "$out" || fail "$1: went on to install"
}

# What the root holds: packages and their installed size.
inventory() {
    as root "dpkg-query -W -f='\${Status} \${Installed-Size}\n'" |
        awk '/install ok installed/ { n++; s += $4 } END { printf "%d packages, %d MiB\n", n, s / 1024 }'
}
echo "fresh: the root with make and git: $(inventory)"

# 2. A plain user, without sudo and then refused by it.
stamp "make run as a user without sudo"
run nosudo-run plain "make run"
expect_message nosudo-run libsdl2-dev
grep -q "sudo is not installed" "$logs/nosudo-run.txt" || fail "nosudo-run: no word on sudo"
as root "apt-get install -y -qq sudo && echo 'sudoer ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/sudoer" \
    >"$logs/sudo.txt" 2>&1 || { cat "$logs/sudo.txt"; fail "sudo does not install"; }
stamp "make run as a user who is not a sudoer"
run notsudoer-run plain "make run"
expect_message notsudoer-run libsdl2-dev
grep -q "sudo does not let plain run commands as root" "$logs/notsudoer-run.txt" ||
    { cat "$logs/notsudoer-run.txt"; fail "notsudoer-run: no word on sudo's refusal"; }
as root "! dpkg-query -W -f='\${Status}' cmake 2>/dev/null | grep -q 'install ok installed'" || fail "a package was installed for plain"
cat "$logs/nosudo-run.txt" "$logs/notsudoer-run.txt"

# 3. A sudoer: the whole show recorded, and once more under a display that does not answer.
stamp "make run as a sudoer"
run sudoer-run sudoer "make run"
tail -n 3 "$logs/sudoer-run.txt"
[ $rc = 0 ] || { tail -n 30 "$logs/sudoer-run.txt"; fail "make run as a sudoer failed"; }
grep -q "^installing: " "$logs/sudoer-run.txt" || fail "sudoer-run: installed nothing"
! grep -q "debconf: unable to initialize frontend" "$logs/sudoer-run.txt" ||
    fail "sudoer-run: DEBIAN_FRONTEND did not reach apt under sudo"
grep -q "^No display: recording the show to build/DEMO.AVI instead (build/mode13 /REC build/DEMO.AVI /FAST)" \
    "$logs/sudoer-run.txt" || fail "sudoer-run: no recording line"
grep -q "^Enregistrement build/DEMO.AVI : termine$" "$logs/sudoer-run.txt" || fail "sudoer-run: not recorded"
grep -q "^21894 images, 312,77 s$" "$logs/sudoer-run.txt" || fail "sudoer-run: not the whole show"
built=$(as sudoer "find build -maxdepth 1 -type f -name '*_test' -o -maxdepth 1 -type f -name '*_bench'")
[ -z "$built" ] || fail "make run built more than the show: $built"
echo "fresh: make run installed, built and recorded as a sudoer; the root now: $(inventory)"
stamp "make run as a sudoer, DISPLAY=:99 where no server answers"
run deaddisplay sudoer "DISPLAY=:99 make run ARGS='/TIME 2'"
[ $rc = 0 ] || { cat "$logs/deaddisplay.txt"; fail "make run under a dead display failed"; }
grep -q "^No display answers at DISPLAY=:99 .*: recording the show to build/DEMO.AVI instead (build/mode13 /REC build/DEMO.AVI /FAST /TIME 2)" \
    "$logs/deaddisplay.txt" || { cat "$logs/deaddisplay.txt"; fail "deaddisplay: no word on the display"; }
grep -q "^140 images, 2,00 s$" "$logs/deaddisplay.txt" || fail "deaddisplay: not recorded"
! grep -q "^ALSA lib\|XDG_RUNTIME_DIR\|cannot open a window" "$logs/deaddisplay.txt" ||
    fail "deaddisplay: noise kept"
cat "$logs/deaddisplay.txt"

stamp "the README's Install commands as a sudoer"
run install sudoer "$(sed -n '/^## Install$/,/^[^ ]/{s/^    //p}' README.md |
    awk '{ printf "%s && ", $0 } END { print "true" }')"
[ $rc = 0 ] || { tail -n 30 "$logs/install.txt"; fail "the Install commands failed"; }
extra=$(as sudoer "find build-install -maxdepth 1 -type f -perm -u+x ! -name mode13 ! -name mkmedia \
    ! -name s3mrender ! -name mediapreview ! -name fontsheet")
[ -z "$extra" ] || fail "the Install commands built what is not installed: $extra"
run installed sudoer "cd /tmp && for t in s3mrender mediapreview fontsheet; do
        [ -x ~/.local/bin/mode13-\$t ] || echo no mode13-\$t; done &&
    MODE13_HEADLESS=1 ~/.local/bin/mode13 /REC one.avi /FAST /TIME 1 && rm one.avi"
grep -q "^Enregistrement one.avi : termine$" "$logs/installed.txt" && ! grep -q "^no " "$logs/installed.txt" ||
    { cat "$logs/installed.txt"; fail "the installed show or its tools are missing"; }
! grep -q "warning:" "$logs/install.txt" || { grep "warning:" "$logs/install.txt"; fail "the Install build warns"; }
echo "fresh: the Install commands built only what they install, and the installed show records"

# 4. Root: the package, built from the fresh root's own tools, installed and purged.
stamp "make deb as root"
run root-deb root "make deb"
[ $rc = 0 ] || { tail -n 30 "$logs/root-deb.txt"; fail "make deb failed on a fresh root"; }
run root-install root "apt-get install -y -qq ./build-deb/mode13_*.deb &&
    cd /tmp && MODE13_HEADLESS=1 mode13 /REC one.avi /FAST /TIME 1 && rm one.avi &&
    apt-get remove -y -qq --purge mode13 && ! dpkg-query -W -f='\${Status}' mode13 2>/dev/null | grep -q installed &&
    [ ! -e /usr/share/mode13 ] && [ ! -e /usr/bin/mode13 ] && echo purged"
[ $rc = 0 ] && grep -q "^Enregistrement one.avi : termine$" "$logs/root-install.txt" &&
    grep -q "^purged$" "$logs/root-install.txt" ||
    { cat "$logs/root-install.txt"; fail "the package did not install, record and purge"; }
echo "fresh: make deb built $(as root "ls build-deb/*.deb | xargs -n1 basename | tr '\n' ' '")on a fresh root"
echo "fresh: the root with the packaging tools: $(inventory)"

# 5. The test packages: named to the plain user, installed by root with the command given.
stamp "make test as the plain user: the message, and its command run by root"
run plain-test plain "make test"
expect_message plain-test libgtest-dev
command=$(sed -n 's/^install-deps: as root, run: //p' "$logs/plain-test.txt")
run root-test-deps root "yes | $command"
[ $rc = 0 ] || { tail -n 20 "$logs/root-test-deps.txt"; fail "the command the message gives failed"; }
stamp "make test as the plain user"
if [ "${FRESH_TEST:-}" = full ]; then
    run plain-test-full plain "make test"
    tail -n 5 "$logs/plain-test-full.txt"
    [ $rc = 0 ] || fail "make test failed on a fresh root"
else
    run plain-test-build plain "make deps-test && cmake -S . -B build-test -G Ninja -DMODE13_TESTS=ON \
        -DMODE13_WERROR=ON && cmake --build build-test -j \${JOBS:-\$(nproc)} --target core_options_test && \
        build-test/core_options_test --gtest_brief=1"
    [ $rc = 0 ] || { tail -n 30 "$logs/plain-test-build.txt"; fail "the test build failed on a fresh root"; }
    ! grep -q "not found" "$logs/plain-test-build.txt" || { grep "not found" "$logs/plain-test-build.txt"; fail "a test library is missing"; }
fi
echo "fresh: the root with the test packages: $(inventory)"
stamp "done"
rm -rf "$root"
