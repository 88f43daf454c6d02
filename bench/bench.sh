#!/usr/bin/env bash
# Times velmora-cli against its floors, measured with cat in the same run on the same
# files in /dev/shm: the machine is noisy, so every figure is a ratio to a peer timed
# alongside it, in alternating order, and the medians are compared.
#
#   bench/bench.sh [--rounds N] [--size-mib N] [--peak-mib N] [--cli PATH]
#                  [--large-gib N] [--large-dir FOLDER] [--age-gib N]
#
# Digit lines (N MiB of random bytes, 64 unless --size-mib):
# - decryption of files with CR LF, LF-only and CR-only line ends against its I/O floor:
#   cat reading the encrypted file, then cat writing the result;
# - encryption against its write floor: cat writing a file of the encrypted size;
# - start-up of a run on an empty file, both directions, with cat of it for scale;
# - peak memory of an encryption of --peak-mib MiB and of the decryption above.
# Then a round trip of a large file (1 GiB unless --large-gib 0 skips it) in a folder
# on disk (its encrypted form is about ten times larger): identical bytes after
# decryption, and the peak memory of each direction.
#
# Goals: decryption at most 2.0 times its floor in every line-end style, encryption at
# most 1.25 times its floor, peak memory at most 32 MiB, start-up at most 12 ms.
#
# Last, bench/age.sh compares the age format with the age command (--age-gib N of
# input, 1 unless 0 skips it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/velmora-cli
rounds=16
size_mib=64
peak_mib=256
large_gib=1
large_dir=/var/tmp
age_gib=1
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --size-mib) size_mib=$2; shift 2 ;;
    --peak-mib) peak_mib=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --large-gib) large_gib=$2; shift 2 ;;
    --large-dir) large_dir=$2; shift 2 ;;
    --age-gib) age_gib=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$cli" ] || { echo "no $cli: build first (scripts/test)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d /dev/shm/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELMORA_PASSWORD="bench password, long enough"

# --- Timing helpers, shared by every section ---------------------------------------------
# A contestant is a shell function that writes its result to $work/out. time_of removes
# that file first, so that no run pays for freeing another's file, and keeps the seconds
# the function took under its name.
declare -A samples
time_of() {
    rm -f "$work/out"
    local start=$EPOCHREALTIME
    "$1"
    local end=$EPOCHREALTIME
    samples[$1]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') "
}

# race ROUNDS A1 B1 [A2 B2 ...]: every round times each pair in turn. The machine's
# memory is slower for whichever program first writes into pages that were just freed,
# so the order within a pair alternates from round to round (ABBA).
race() {
    local count=$1 i k
    shift
    local -a pairs=("$@")
    for ((i = 0; i < count; i++)); do
        for ((k = 0; k < ${#pairs[@]}; k += 2)); do
            if ((i % 2 == 0)); then
                time_of "${pairs[k]}"; time_of "${pairs[k + 1]}"
            else
                time_of "${pairs[k + 1]}"; time_of "${pairs[k]}"
            fi
        done
    done
}

median_of() {
    tr ' ' '\n' <<<"${samples[$1]}" | grep . | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "goal met" : "GOAL MISSED" }'; }

# report LABEL CONTESTANT PEER PEER_NAME GOAL: one line of medians and their ratio.
report() {
    local mine peer r
    mine=$(median_of "$2")
    peer=$(median_of "$3")
    r=$(ratio "$mine" "$peer")
    printf '%-16s velmora-cli %.3f  %-9s %.3f  ratio %.2f (goal <= %s: %s)\n' \
        "$1" "$mine" "$4" "$peer" "$r" "$5" "$(verdict "$r" "$5")"
}

# peak_mib_of COMMAND...: the peak resident memory of the command in MiB.
peak_mib_of() {
    local kib
    kib=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)
    ratio "$kib" 1024
}

# BENCH_VERBOSE=1 prints every sample at the end.
print_samples() {
    local name
    for name in "${!samples[@]}"; do echo "samples $name: ${samples[$name]}"; done
}
if [ -n "${BENCH_VERBOSE:-}" ]; then
    trap 'print_samples; rm -rf "$work"' EXIT
fi

# --- Digit lines --------------------------------------------------------------------------
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/input"
"$cli" encrypt --digits "$work/input" "$work/crlf.vel" >/dev/null
tr -d '\r' <"$work/crlf.vel" >"$work/lf.vel"
tr -d '\n' <"$work/crlf.vel" >"$work/cr.vel"
for style in crlf lf cr; do
    rm -f "$work/out"
    "$cli" decrypt "$work/$style.vel" "$work/out" >/dev/null
    cmp -s "$work/input" "$work/out" || { echo "decrypting $style.vel did not give back the input" >&2; exit 1; }
done

enc() { "$cli" encrypt --digits "$work/input" "$work/out"; }
enc_floor() { cat "$work/crlf.vel" >"$work/out"; }
dec_crlf() { "$cli" decrypt "$work/crlf.vel" "$work/out"; }
dec_lf() { "$cli" decrypt "$work/lf.vel" "$work/out"; }
dec_cr() { "$cli" decrypt "$work/cr.vel" "$work/out"; }
# Reading the encrypted file, then writing the plain one.
read_write() { cat "$1" >/dev/null && cat "$work/input" >"$work/out"; }
dec_crlf_floor() { read_write "$work/crlf.vel"; }
dec_lf_floor() { read_write "$work/lf.vel"; }
dec_cr_floor() { read_write "$work/cr.vel"; }
race "$rounds" enc enc_floor dec_crlf dec_crlf_floor dec_lf dec_lf_floor dec_cr dec_cr_floor

: >"$work/empty"
start_enc() { "$cli" encrypt --digits "$work/empty" "$work/out"; }
start_dec() { "$cli" decrypt "$work/empty" "$work/out"; }
start_cat() { cat "$work/empty" >"$work/out"; }
race 25 start_enc start_cat start_dec start_cat

dec_peak=$(peak_mib_of "$cli" decrypt "$work/crlf.vel" "$work/out")
rm -f "$work"/*.vel "$work/out"
head -c "$((peak_mib * 1024 * 1024))" /dev/urandom >"$work/large"
enc_peak=$(peak_mib_of "$cli" encrypt --digits "$work/large" "$work/large.vel")
rm -f "$work/large" "$work/large.vel"

printf 'digit lines: %d MiB random, %d alternating rounds, medians in seconds\n' "$size_mib" "$rounds"
# The figures depend on which scan finds the lines: say which one this processor runs.
if grep -qw avx512bw /proc/cpuinfo 2>/dev/null && grep -qw avx512_vbmi2 /proc/cpuinfo; then
    echo "line scan: AVX-512 (BW, VBMI2) wide scan, portable scan where lines are irregular"
else
    echo "line scan: portable (no AVX-512 BW and VBMI2 here)"
fi
report "decrypt CR LF:" dec_crlf dec_crlf_floor "I/O floor" 2.0
report "decrypt LF:" dec_lf dec_lf_floor "I/O floor" 2.0
report "decrypt CR:" dec_cr dec_cr_floor "I/O floor" 2.0
report "encrypt:" enc enc_floor "write floor" 1.25
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
worst_start=$(printf '%s\n' "$(median_of start_enc)" "$(median_of start_dec)" | sort -g | tail -n 1)
printf 'start-up on an empty file: encrypt %s ms, decrypt %s ms, cat %s ms (goal <= 12 ms: %s)\n' \
    "$(ms "$(median_of start_enc)")" "$(ms "$(median_of start_dec)")" "$(ms "$(median_of start_cat)")" \
    "$(verdict "$worst_start" 0.012)"
printf 'peak memory: encrypting %d MiB %.1f MiB, decrypting %d MiB %.1f MiB (goal <= 32: %s)\n' \
    "$peak_mib" "$enc_peak" "$size_mib" "$dec_peak" \
    "$(verdict "$(printf '%s\n' "$enc_peak" "$dec_peak" | sort -g | tail -n 1)" 32)"

# --- A large round trip on disk -----------------------------------------------------------
if [ "$large_gib" -gt 0 ]; then
    big=$(mktemp -d "$large_dir/velmora-large.XXXXXX")
    trap 'rm -rf "$work" "$big"' EXIT
    head -c "$((large_gib * 1024 * 1024 * 1024))" /dev/urandom >"$big/input"
    enc_stats=$(/usr/bin/time -f '%e %M' "$cli" encrypt --digits "$big/input" "$big/input.vel" 2>&1 >/dev/null | tail -n 1)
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

if [ "$age_gib" -gt 0 ]; then
    "$root/bench/age.sh" --size-mib "$((age_gib * 1024))" --cli "$cli"
fi
