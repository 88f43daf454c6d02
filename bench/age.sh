#!/usr/bin/env bash
# velmora-cli's age format against the age command, side by side on the same input
# with the same passphrase: encryption and decryption times (scrypt at work factor 18
# included on both sides, as each tool's default), their ratio velmora / age, and
# velmora-cli's peak memory, overall and in the payload phase alone.
#
#   bench/age.sh [--size-mib N] [--rounds N] [--dir FOLDER] [--cli PATH]
#
# The input is N MiB of random bytes (1024 unless --size-mib) in FOLDER (/dev/shm);
# 7 rounds unless --rounds.
#
# age reads a passphrase only from a terminal: it runs under script(1), which gives it
# one, and times itself there with /usr/bin/time so that script's own start-up is not
# counted. Rounds alternate which tool goes first; the figures are medians.
#
# Goals: both ratios at most 0.8; payload-phase peak memory at most 32 MiB. scrypt's
# own memory is 256 MiB at work factor 18 and the overall peak shows it. Decryption
# needs scrypt's key before the payload, so scrypt's memory is freed before the payload
# starts; encryption runs scrypt beside the payload (the payload key does not depend on
# the passphrase). The payload phase is measured from an X25519 run that never runs
# scrypt; for decryption also from samples taken after scrypt's memory was given back,
# for encryption as the peak above that of encrypting an empty file (scrypt alone).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/velmora-cli
size_mib=1024
# On these shared virtual machines either tool's time can jump by a third for a while;
# seven rounds keep one such stretch from deciding the medians.
rounds=7
dir=/dev/shm
while [ $# -gt 0 ]; do
    case $1 in
    --size-mib) size_mib=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$cli" ] || { echo "no $cli: build first (scripts/test)" >&2; exit 1; }
command -v age >/dev/null || { echo "age is missing: apt-get install age" >&2; exit 1; }
command -v script >/dev/null || { echo "script (util-linux) is missing" >&2; exit 1; }
command -v pgrep >/dev/null || { echo "pgrep is missing: apt-get install procps" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "$dir/velmora-age-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
passphrase="bench passphrase, the same for both tools"
export VELMORA_PASSWORD=$passphrase
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/input"

# "seconds peak-KiB" of one run: velmora-cli directly, age on script's terminal with the
# passphrase typed (twice when encrypting).
# Each run gives "wall-seconds peak-KiB cpu-seconds" (cpu: user + system): on a busy
# machine the processor time shows what each tool costs even when the wall clock waits.
Format="%e %M %U %S"
vel() { /usr/bin/time -f "$Format" "$cli" "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1, $2, $3 + $4 }'; }
age_timed() { tr -d '\r' | sed -n 's/.*TIME //p' | awk '{ print $1, $2, $3 + $4 }'; }
declare -a ve vd ae ad
run_vel_enc() { rm -f "$work/vel.age"; ve+=("$(vel encrypt "$work/input" "$work/vel.age" --age)"); }
run_vel_dec() { rm -f "$work/vel.back"; vd+=("$(vel decrypt "$work/vel.age" "$work/vel.back")"); }
run_age_enc() {
    rm -f "$work/age.age"
    ae+=("$(printf '%s\n%s\n' "$passphrase" "$passphrase" |
        script -qec "/usr/bin/time -f 'TIME $Format' age -p -o '$work/age.age' '$work/input'" /dev/null | age_timed)")
}
run_age_dec() {
    rm -f "$work/age.back"
    ad+=("$(printf '%s\n' "$passphrase" |
        script -qec "/usr/bin/time -f 'TIME $Format' age -d -o '$work/age.back' '$work/age.age'" /dev/null | age_timed)")
}
for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
        run_vel_enc; run_age_enc; run_vel_dec; run_age_dec
    else
        run_age_enc; run_vel_enc; run_age_dec; run_vel_dec
    fi
done
cmp -s "$work/input" "$work/vel.back" || { echo "velmora-cli did not give the input back" >&2; exit 1; }
cmp -s "$work/input" "$work/age.back" || { echo "age did not give the input back" >&2; exit 1; }
# Each tool's file opens with the other.
rm -f "$work/vel.back" "$work/age.back"
"$cli" decrypt "$work/age.age" "$work/cross.back" >/dev/null
cmp -s "$work/input" "$work/cross.back" || { echo "velmora-cli did not read age's file" >&2; exit 1; }
rm -f "$work/cross.back"
printf '%s\n' "$passphrase" | script -qec "age -d -o '$work/cross.back' '$work/vel.age'" /dev/null >/dev/null
cmp -s "$work/input" "$work/cross.back" || { echo "age did not read velmora-cli's file" >&2; exit 1; }
rm -f "$work/cross.back" "$work/age.age" "$work/age.back"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { printf '%s\n' "${@:2}" | awk -v f="$1" '{ print $f }'; }
m_ve=$(field 1 "${ve[@]}" | median); m_ae=$(field 1 "${ae[@]}" | median)
m_vd=$(field 1 "${vd[@]}" | median); m_ad=$(field 1 "${ad[@]}" | median)
c_ve=$(field 3 "${ve[@]}" | median); c_ae=$(field 3 "${ae[@]}" | median)
c_vd=$(field 3 "${vd[@]}" | median); c_ad=$(field 3 "${ad[@]}" | median)
peak_ve=$(field 2 "${ve[@]}" | sort -g | tail -n 1); peak_vd=$(field 2 "${vd[@]}" | sort -g | tail -n 1)
peak_ae=$(field 2 "${ae[@]}" | sort -g | tail -n 1); peak_ad=$(field 2 "${ad[@]}" | sort -g | tail -n 1)
[ -z "${BENCH_VERBOSE:-}" ] || printf 'samples %s: %s\n' velmora-enc "${ve[*]}" age-enc "${ae[*]}" \
    velmora-dec "${vd[*]}" age-dec "${ad[*]}"

# The payload phase alone: X25519 keys, no scrypt at all.
"$cli" keygen "$work/key.txt" >"$work/recipient"
x_enc=$(vel encrypt "$work/input" "$work/x.age" --age --recipient "$(cat "$work/recipient")")
x_dec=$(vel decrypt "$work/x.age" "$work/x.back" --identity "$work/key.txt")
cmp -s "$work/input" "$work/x.back" || { echo "X25519 round trip differs" >&2; exit 1; }
rm -f "$work/x.age" "$work/x.back"

# The passphrase run's resident memory sampled every 20 ms: the highest sample after
# scrypt's memory came back (the first sample below 64 MiB after the peak).
# Also the most of it seen on transparent huge pages, which decide how fast scrypt's
# random reads over 256 MiB are.
huge_kib() { awk '/^AnonHugePages/ { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
sampled_after_scrypt() {
    "$cli" "$@" >/dev/null &
    local pid=$! rss samples=() huge=0 now
    while rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$rss" ]; do
        samples+=("$rss")
        now=$(huge_kib "$pid")
        [ "${now:-0}" -le "$huge" ] || huge=$now
        sleep 0.02
    done
    wait "$pid"
    printf '%s\n' "${samples[@]}" | awk -v huge="$huge" '
        { v[NR] = $1; if ($1 > top) { top = $1; at = NR } }
        END {
            for (i = at; i <= NR && v[i] >= 65536; i++) {}
            best = 0; n = 0
            for (; i <= NR; i++) { n++; if (v[i] > best) best = v[i] }
            print best, n, huge
        }'
}
# The same count for age deriving its key from the passphrase.
age_huge_kib() {
    printf '%s\n' "$passphrase" | script -qec "age -d -o /dev/null '$work/s.age'" /dev/null >/dev/null &
    local spid=$! pid= huge=0 now
    while kill -0 "$spid" 2>/dev/null; do
        # age is script's child, or its shell's.
        [ -n "$pid" ] || pid=$(pgrep -x age -P "$spid,$(pgrep -d, -P "$spid")" 2>/dev/null || true)
        if [ -n "$pid" ]; then
            now=$(huge_kib "$pid")
            [ "${now:-0}" -le "$huge" ] || huge=$now
        fi
        sleep 0.02
    done
    wait "$spid" || true
    echo "$huge"
}
read -r _ _ huge_enc <<<"$(sampled_after_scrypt encrypt "$work/input" "$work/s.age" --age)"
: >"$work/empty"
read -r _ scrypt_alone _ <<<"$(vel encrypt "$work/empty" "$work/empty.age" --age)"
beside_enc=$(( peak_ve > scrypt_alone ? peak_ve - scrypt_alone : 0 ))
read -r after_dec n_dec huge_dec <<<"$(sampled_after_scrypt decrypt "$work/s.age" "$work/s.back")"
huge_age=$(age_huge_kib)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "goal met" : "GOAL MISSED" }'; }
r_enc=$(ratio "$m_ve" "$m_ae")
r_dec=$(ratio "$m_vd" "$m_ad")
# Each round's own ratio, its two runs taken one after the other: their spread shows how
# much the machine moved during the run.
spread() {
    paste -d' ' <(field 1 "${@:2:$1}") <(field 1 "${@:$(($1 + 2))}") |
        awk '{ r = $1 / $2; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
             END { printf "%.2f-%.2f", lo, hi }'
}
s_enc=$(spread "${#ve[@]}" "${ve[@]}" "${ae[@]}")
s_dec=$(spread "${#vd[@]}" "${vd[@]}" "${ad[@]}")
printf 'age format, %d MiB random in %s, same passphrase, work factor 18 both sides, %d alternating rounds, medians\n' \
    "$size_mib" "$dir" "$rounds"
printf '  encrypt: velmora-cli %.2f s  age %.2f s  ratio %s (goal <= 0.8: %s; rounds %s); processor time %.2f s / %.2f s, ratio %s\n' \
    "$m_ve" "$m_ae" "$r_enc" "$(verdict "$r_enc" 0.8)" "$s_enc" "$c_ve" "$c_ae" "$(ratio "$c_ve" "$c_ae")"
printf '  decrypt: velmora-cli %.2f s  age %.2f s  ratio %s (goal <= 0.8: %s; rounds %s); processor time %.2f s / %.2f s, ratio %s\n' \
    "$m_vd" "$m_ad" "$r_dec" "$(verdict "$r_dec" 0.8)" "$s_dec" "$c_vd" "$c_ad" "$(ratio "$c_vd" "$c_ad")"
printf '  peak memory with a passphrase (scrypt included): velmora-cli encrypt %s MiB, decrypt %s MiB; age %s / %s MiB\n' \
    "$(mib "$peak_ve")" "$(mib "$peak_vd")" "$(mib "$peak_ae")" "$(mib "$peak_ad")"
read -r x_enc_s x_enc_kib _ <<<"$x_enc"
read -r x_dec_s x_dec_kib _ <<<"$x_dec"
printf '  payload phase, X25519 (no scrypt): encrypt %.2f s peak %s MiB, decrypt %.2f s peak %s MiB (goal <= 32: %s)\n' \
    "$x_enc_s" "$(mib "$x_enc_kib")" "$x_dec_s" "$(mib "$x_dec_kib")" \
    "$(verdict "$(( x_enc_kib > x_dec_kib ? x_enc_kib : x_dec_kib ))" $((32 * 1024)))"
printf '  payload phase with a passphrase: encrypt %s MiB above scrypt alone (%s MiB, empty file), decrypt %s MiB sampled after scrypt freed its memory (%s samples) (goal <= 32: %s)\n' \
    "$(mib "$beside_enc")" "$(mib "$scrypt_alone")" "$(mib "$after_dec")" "$n_dec" \
    "$(verdict "$(( beside_enc > after_dec ? beside_enc : after_dec ))" $((32 * 1024)))"
printf '  scrypt memory on transparent huge pages (system setting: %s): velmora-cli %s MiB, age %s MiB\n' \
    "$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)" \
    "$(mib "$(( huge_enc > huge_dec ? huge_enc : huge_dec ))")" "$(mib "$huge_age")"
