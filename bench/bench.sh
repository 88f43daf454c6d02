#!/usr/bin/env bash
# Times velmora-cli against coreutils' basenc (binary text, most significant bit first)
# on the same random input in /dev/shm, runs alternating, and prints the median
# ratios and the peak memory of a large encryption.
#
#   bench/bench.sh [--rounds N] [--size-mib N] [--peak-mib N] [--cli PATH]
#                  [--large-gib N] [--large-dir FOLDER]
#
# Then a round trip of a large file (1 GiB unless --large-gib 0 skips it) in a folder
# on disk (its encrypted form is about ten times larger): identical bytes after
# decryption, and the peak memory of each direction.
#
# Goals: both ratios at most 0.5, peak memory at most 32 MiB.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/velmora-cli
rounds=16
size_mib=64
peak_mib=256
large_gib=1
large_dir=/var/tmp
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --size-mib) size_mib=$2; shift 2 ;;
    --peak-mib) peak_mib=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --large-gib) large_gib=$2; shift 2 ;;
    --large-dir) large_dir=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$cli" ] || { echo "no $cli: build first (scripts/test)" >&2; exit 1; }
command -v basenc >/dev/null || { echo "basenc (coreutils) is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d /dev/shm/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELMORA_PASSWORD="bench password, long enough"

head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/input"
"$cli" encrypt "$work/input" "$work/input.vel" >/dev/null
basenc --base2msbf "$work/input" >"$work/input.b2"

# Seconds one command takes; the target is removed first so that no run pays for
# freeing another's file.
seconds() {
    local target=$1
    shift
    rm -f "$target"
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The machine's memory is slower for whichever program first writes into pages that
# were just freed, so the order within a round alternates too (ABBA).
declare -a vel_enc vel_dec b2_enc b2_dec
run_vel_enc() { vel_enc+=("$(seconds "$work/out.vel" "$cli" encrypt "$work/input" "$work/out.vel")"); }
run_b2_enc() { b2_enc+=("$(seconds "$work/out.b2" sh -c 'basenc --base2msbf "$1" >"$2"' sh "$work/input" "$work/out.b2")"); }
run_vel_dec() { vel_dec+=("$(seconds "$work/out.bin" "$cli" decrypt "$work/input.vel" "$work/out.bin")"); }
run_b2_dec() { b2_dec+=("$(seconds "$work/out.b2bin" sh -c 'basenc -d --base2msbf "$1" >"$2"' sh "$work/input.b2" "$work/out.b2bin")"); }
for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
        run_vel_enc; run_b2_enc; run_vel_dec; run_b2_dec
    else
        run_b2_enc; run_vel_enc; run_b2_dec; run_vel_dec
    fi
done
cmp -s "$work/input" "$work/out.bin" || { echo "decryption did not give back the input" >&2; exit 1; }
rm -f "$work"/out.*
[ -z "${BENCH_VERBOSE:-}" ] || printf "samples %s: %s\n" vel_enc "${vel_enc[*]}" b2_enc "${b2_enc[*]}" vel_dec "${vel_dec[*]}" b2_dec "${b2_dec[*]}"

m_vel_enc=$(printf '%s\n' "${vel_enc[@]}" | median)
m_b2_enc=$(printf '%s\n' "${b2_enc[@]}" | median)
m_vel_dec=$(printf '%s\n' "${vel_dec[@]}" | median)
m_b2_dec=$(printf '%s\n' "${b2_dec[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }
enc_ratio=$(ratio "$m_vel_enc" "$m_b2_enc")
dec_ratio=$(ratio "$m_vel_dec" "$m_b2_dec")

rm -f "$work/input.vel" "$work/input.b2"
head -c "$((peak_mib * 1024 * 1024))" /dev/urandom >"$work/large"
peak_kib=$(/usr/bin/time -f '%M' "$cli" encrypt "$work/large" "$work/large.vel" 2>&1 >/dev/null | tail -n 1)
rm -f "$work/large" "$work/large.vel"

verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "goal met" : "GOAL MISSED" }'; }
printf 'input: %d MiB random, %d alternating rounds, medians in seconds\n' "$size_mib" "$rounds"
printf 'encrypt: velmora-cli %.3f  basenc --base2msbf    %.3f  ratio %.2f (goal <= 0.5: %s)\n' \
    "$m_vel_enc" "$m_b2_enc" "$enc_ratio" "$(verdict "$enc_ratio" 0.5)"
printf 'decrypt: velmora-cli %.3f  basenc -d --base2msbf %.3f  ratio %.2f (goal <= 0.5: %s)\n' \
    "$m_vel_dec" "$m_b2_dec" "$dec_ratio" "$(verdict "$dec_ratio" 0.5)"
printf 'peak memory encrypting %d MiB: %.1f MiB (goal <= 32: %s)\n' \
    "$peak_mib" "$(ratio "$peak_kib" 1024)" "$(verdict "$peak_kib" $((32 * 1024)))"

if [ "$large_gib" -gt 0 ]; then
    big=$(mktemp -d "$large_dir/velmora-large.XXXXXX")
    trap 'rm -rf "$work" "$big"' EXIT
    head -c "$((large_gib * 1024 * 1024 * 1024))" /dev/urandom >"$big/input"
    enc_stats=$(/usr/bin/time -f '%e %M' "$cli" encrypt "$big/input" "$big/input.vel" 2>&1 >/dev/null | tail -n 1)
    enc_size=$(stat -c %s "$big/input.vel")
    dec_stats=$(/usr/bin/time -f '%e %M' "$cli" decrypt "$big/input.vel" "$big/back" 2>&1 >/dev/null | tail -n 1)
    if cmp -s "$big/input" "$big/back"; then same="identical bytes"; else same="BYTES DIFFER"; fi
    rm -rf "$big"
    read -r enc_s enc_kib <<<"$enc_stats"
    read -r dec_s dec_kib <<<"$dec_stats"
    printf 'round trip of %d GiB in %s: %s\n' "$large_gib" "$large_dir" "$same"
    printf '  encrypt %.1f s, %.2f GiB written, peak %.1f MiB (goal <= 32: %s)\n' "$enc_s" \
        "$(ratio "$enc_size" $((1024 * 1024 * 1024)))" "$(ratio "$enc_kib" 1024)" "$(verdict "$enc_kib" $((32 * 1024)))"
    printf '  decrypt %.1f s, peak %.1f MiB (goal <= 32: %s)\n' "$dec_s" "$(ratio "$dec_kib" 1024)" \
        "$(verdict "$dec_kib" $((32 * 1024)))"
    [ "$same" = "identical bytes" ]
fi
