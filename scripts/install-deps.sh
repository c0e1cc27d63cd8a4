#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages listed in scripts/deps/<set>*.txt that are missing.
# Usage: scripts/install-deps.sh build|test|web|deb|dos
# As root it runs apt-get; as a user, sudo apt-get (sudo must be there and let the user run it).
# Without a way to root it stops with the packages and the command that installs them as root.
set -euo pipefail
set_name=${1:-build}
case "$set_name" in
build) sets=(build) target=deps ;;
test) sets=(build test) target=deps-test ;;
web) sets=(web) target=deps-web ;;
deb) sets=(build deb) target=deps-deb ;;
dos) sets=(build dos) target=deps-dos ;;
*)
    echo "install-deps: unknown set '$set_name' (build, test, web, deb or dos)" >&2
    exit 2
    ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
want=()
for s in "${sets[@]}"; do
    for f in "$top/scripts/deps/$s".txt "$top/scripts/deps/$s"-*.txt; do
        [ -f "$f" ] || continue
        while read -r pkg _; do
            case "$pkg" in "" | \#*) continue ;; esac
            want+=("$pkg")
        done <"$f"
    done
done
missing=()
for pkg in "${want[@]}"; do
    case " ${missing[*]} " in *" $pkg "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Says what a user without root must have done, and stops.
need_root() { # WHY
    {
        echo "install-deps: $1, so these packages cannot be installed: ${missing[*]}"
        echo "install-deps: as root, run: apt-get install --no-install-recommends ${missing[*]}"
        echo "install-deps: (or 'make $target' as root in $top); then run make again as this user"
    } >&2
    exit 1
}
run=()
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || need_root "not root and sudo is not installed"
    # sudo's own refusal or a wrong password comes first; then the way to do without it.
    sudo -v || need_root "sudo does not let $(id -un) run commands as root"
    run=(sudo)
fi
echo "installing: ${missing[*]}"
# sudo resets the environment: the frontend is passed on the command line to reach apt and debconf.
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
