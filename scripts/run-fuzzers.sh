#!/usr/bin/env bash
# run-fuzzers.sh -- runs every libFuzzer target of a build folder for a bounded time.
set -euo pipefail
dir="$1"; seconds="${2:-60}"
found=0
for f in "$dir"/fuzz_*; do
    [ -x "$f" ] || continue
    found=1
    name=$(basename "$f")
    corpus="$dir/corpus-$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    echo "fuzzing $name for ${seeds:+seeded }${seconds}s"
    "$f" -max_total_time="$seconds" -max_len=200000 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 5
done
[ $found = 1 ] || echo "no fuzz targets"
