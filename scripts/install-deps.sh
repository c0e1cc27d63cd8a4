#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages listed in scripts/deps/<set>*.txt that are missing.
# Usage: scripts/install-deps.sh build|test|web|deb|dos
set -euo pipefail
cd "$(dirname "$0")/deps"
sets=(build)
[ "${1:-build}" = test ] && sets=(build test)
[ "${1:-build}" = web ] && sets=(web)
[ "${1:-build}" = deb ] && sets=(build deb)
[ "${1:-build}" = dos ] && sets=(build dos)
want=()
for s in "${sets[@]}"; do
    for f in "$s".txt "$s"-*.txt; do
        [ -f "$f" ] || continue
        while read -r pkg _; do
            case "$pkg" in ""|\#*) continue ;; esac
            want+=("$pkg")
        done <"$f"
    done
done
missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
