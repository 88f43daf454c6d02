#!/usr/bin/env bash
# The processor time of each way of moving a payload through the cipher on this machine
# (see bench/payload_io.cpp): the copying every reader pays, the cipher alone, reading
# and writing as velmora-cli does, and mapping the source or the target instead. Each
# way runs in its own process over the same file, rounds alternating the order; the
# figures are medians, and before each run the memory its output takes is written and
# freed once (on these virtual machines the host hands memory freed a while ago back at
# up to ten times the cost of copying into it).
#
#   bench/payload_io.sh [--size-mib N] [--rounds N] [--dir FOLDER]
#
# N MiB of random bytes (1024 unless --size-mib) in FOLDER (/dev/shm); 5 rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=1024
rounds=5
dir=/dev/shm
while [ $# -gt 0 ]; do
    case $1 in
    --size-mib) size_mib=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
work=$(mktemp -d "$dir/velmora-payload-io.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046 # pkg-config's flags are words
c++ -std=c++20 -O2 -Wall -Wextra -o "$work/payload_io" "$root/bench/payload_io.cpp" \
    $(pkg-config --cflags --libs libcrypto)
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/input"
ways=(copy seal read-write map-source map-populate map-target)
mkdir "$work/samples"
for ((round = 0; round < rounds; round++)); do
    order=("${ways[@]}")
    ((round % 2 == 0)) || order=($(printf '%s\n' "${ways[@]}" | tac))
    for way in "${order[@]}"; do
        head -c "$((size_mib * 1024 * 1024 * 11 / 10))" /dev/zero >"$work/warm"
        rm -f "$work/warm"
        "$work/payload_io" "$way" "$work/input" "$work/output" >>"$work/samples/$way"
        rm -f "$work/output"
    done
done
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -g "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
printf 'processor time (user + system) for %d MiB, one thread, median of %d rounds\n' "$size_mib" "$rounds"
for way in "${ways[@]}"; do
    printf '  %-13s %6.3f s  (rounds %s)\n' "$way" "$(median "$work/samples/$way")" "$(spread "$work/samples/$way")"
done
