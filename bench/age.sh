#!/usr/bin/env bash
# velmora-cli's age format against the age command, side by side on the same input:
# with the same passphrase (scrypt at work factor 18 included on both sides, as each
# tool's default) and with the same X25519 key, binary and armored, each way. For every
# run: wall time, processor time (user + system) and their ratios velmora / age; for
# the binary key runs also the ratio to the I/O floor, `cat` of the same bytes into a
# file timed in the same rounds, with the processor time each tool spends beyond cat's
# copying; and velmora-cli's peak memory, overall and in the
# payload phase alone.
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
# Goals: passphrase ratios at most 0.7; X25519 binary at most 0.5 wall and 0.6 processor
# time each way and at most 1.5 times the I/O floor; X25519 armored at most 0.6 each
# way; payload-phase peak memory at most 32 MiB. scrypt's
# own memory is 256 MiB at work factor 18 and the overall peak shows it. Decryption
# needs scrypt's key before the payload, so scrypt's memory is freed before the payload
# starts; encryption runs scrypt beside the payload (the payload key does not depend on
# the passphrase). The payload phase is measured from the X25519 runs, which never run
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

# Each run gives "wall-seconds peak-KiB cpu-seconds" (cpu: user + system), one line a
# round in $samples/NAME: on a busy machine the processor time shows what each tool
# costs even when the wall clock waits.
Format="%e %M %U %S"
samples=$work/samples
mkdir -p "$samples"
timed() {
    local name=$1
    shift
    /usr/bin/time -o "$work/time" -f "$Format" "$@" >/dev/null || { echo "$name failed" >&2; exit 1; }
    awk '{ print $1, $2, $3 + $4 }' "$work/time" >>"$samples/$name"
}
# age with a passphrase, on script's terminal with the passphrase typed (twice when
# encrypting).
age_timed() {
    local name=$1 line
    line=$(tr -d '\r' | sed -n 's/.*TIME //p' | awk '{ print $1, $2, $3 + $4 }')
    [ -n "$line" ] || { echo "$name failed" >&2; exit 1; }
    echo "$line" >>"$samples/$name"
}
"$cli" keygen "$work/key.txt" >"$work/recipient"
recipient=$(cat "$work/recipient")

# On the virtual machines these benches run on, memory the guest freed a while ago is
# given its pages again by the host on first use, at up to ten times the cost of copying
# into it (cat of 1 GiB into a new file: 2.3 s once after other files were written,
# 0.3 s right after). Whichever run came first after such a while would pay it, so
# before every timed run the memory its output will take is written once and freed:
# each run, of either tool, then finds it as a machine of its own would.
warm() { head -c "$((size_mib * 1024 * 1024 * 4 / 3))" /dev/zero >"$work/warm"; rm -f "$work/warm"; }

# Passphrase.
vel_enc_pass() { rm -f "$work/vel.age"; warm; timed vel-enc-pass "$cli" encrypt "$work/input" "$work/vel.age" --age; }
vel_dec_pass() { rm -f "$work/vel.back"; warm; timed vel-dec-pass "$cli" decrypt "$work/vel.age" "$work/vel.back"; }
age_enc_pass() {
    rm -f "$work/age.age"
    warm
    printf '%s\n%s\n' "$passphrase" "$passphrase" |
        script -qec "/usr/bin/time -f 'TIME $Format' age -p -o '$work/age.age' '$work/input'" /dev/null |
        age_timed age-enc-pass
}
age_dec_pass() {
    rm -f "$work/age.back"
    warm
    printf '%s\n' "$passphrase" |
        script -qec "/usr/bin/time -f 'TIME $Format' age -d -o '$work/age.back' '$work/age.age'" /dev/null |
        age_timed age-dec-pass
}
# X25519, binary (kind "key") and armored (kind "armor").
armor_flag() { [ "$1" = armor ] && echo --armor || true; }
vel_enc_x() {
    rm -f "$work/vel.age"
    warm
    timed "vel-enc-$1" "$cli" encrypt "$work/input" "$work/vel.age" --age --recipient "$recipient" $(armor_flag "$1")
}
age_enc_x() { rm -f "$work/age.age"; warm; timed "age-enc-$1" age -r "$recipient" $(armor_flag "$1") -o "$work/age.age" "$work/input"; }
vel_dec_x() { rm -f "$work/vel.back"; warm; timed "vel-dec-$1" "$cli" decrypt "$work/vel.age" "$work/vel.back" --identity "$work/key.txt"; }
age_dec_x() { rm -f "$work/age.back"; warm; timed "age-dec-$1" age -d -i "$work/key.txt" -o "$work/age.back" "$work/age.age"; }
# The I/O floor: the same bytes read and written into a new file by cat.
floor() { rm -f "$work/cat.out"; warm; timed cat sh -c 'cat "$1" >"$2"' sh "$work/input" "$work/cat.out"; rm -f "$work/cat.out"; }

# Both tools' results of the round are the input, and each tool's file opens with the
# other (checked in the last round, beside the timed runs).
check() {
    cmp -s "$work/input" "$work/vel.back" || { echo "velmora-cli did not give the input back ($1)" >&2; exit 1; }
    cmp -s "$work/input" "$work/age.back" || { echo "age did not give the input back ($1)" >&2; exit 1; }
    rm -f "$work/vel.back" "$work/age.back"
    if [ "$1" = pass ]; then
        "$cli" decrypt "$work/age.age" "$work/cross.back" >/dev/null
        cmp -s "$work/input" "$work/cross.back" || { echo "velmora-cli did not read age's file ($1)" >&2; exit 1; }
        rm -f "$work/cross.back"
        printf '%s\n' "$passphrase" | script -qec "age -d -o '$work/cross.back' '$work/vel.age'" /dev/null >/dev/null
    else
        "$cli" decrypt "$work/age.age" "$work/cross.back" --identity "$work/key.txt" >/dev/null
        cmp -s "$work/input" "$work/cross.back" || { echo "velmora-cli did not read age's file ($1)" >&2; exit 1; }
        rm -f "$work/cross.back"
        age -d -i "$work/key.txt" -o "$work/cross.back" "$work/vel.age"
    fi
    cmp -s "$work/input" "$work/cross.back" || { echo "age did not read velmora-cli's file ($1)" >&2; exit 1; }
    rm -f "$work/cross.back"
}
for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
        vel_enc_pass; age_enc_pass; vel_dec_pass; age_dec_pass
    else
        age_enc_pass; vel_enc_pass; age_dec_pass; vel_dec_pass
    fi
    ((i < rounds - 1)) || check pass
    for kind in key armor; do
        if ((i % 2 == 0)); then
            vel_enc_x "$kind"; age_enc_x "$kind"; vel_dec_x "$kind"; age_dec_x "$kind"
        else
            age_enc_x "$kind"; vel_enc_x "$kind"; age_dec_x "$kind"; vel_dec_x "$kind"
        fi
        ((i < rounds - 1)) || check "$kind"
    done
    floor
done
rm -f "$work/vel.age" "$work/age.age" "$work/vel.back" "$work/age.back"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# fieldof NAME FIELD: one field of every sample of NAME (1 wall, 2 peak KiB, 3 cpu).
fieldof() { awk -v f="$2" '{ print $f }' "$samples/$1"; }
med() { fieldof "$1" "$2" | median; }
peak() { fieldof "$1" 2 | sort -g | tail -n 1; }
[ -z "${BENCH_VERBOSE:-}" ] || for f in "$samples"/*; do printf 'samples %s: %s\n' "${f##*/}" "$(tr '\n' ',' <"$f")"; done
peak_ve=$(peak vel-enc-pass); peak_vd=$(peak vel-dec-pass)
peak_ae=$(peak age-enc-pass); peak_ad=$(peak age-dec-pass)
x_peak=0
for name in vel-enc-key vel-dec-key vel-enc-armor vel-dec-armor; do
    p=$(peak "$name")
    ((p <= x_peak)) || x_peak=$p
done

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
timed empty "$cli" encrypt "$work/empty" "$work/empty.age" --age
scrypt_alone=$(peak empty)
beside_enc=$(( peak_ve > scrypt_alone ? peak_ve - scrypt_alone : 0 ))
read -r after_dec n_dec huge_dec <<<"$(sampled_after_scrypt decrypt "$work/s.age" "$work/s.back")"
huge_age=$(age_huge_kib)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "goal met" : "GOAL MISSED" }'; }
# Each round's own ratio, its two runs taken one after the other: their spread shows how
# much the machine moved during the run.
spread() {
    paste -d' ' <(fieldof "$1" 1) <(fieldof "$2" 1) |
        awk '{ r = $1 / $2; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
             END { printf "%.2f-%.2f", lo, hi }'
}
# line LABEL NAME-SUFFIX WALL-GOAL [CPU-GOAL]: velmora against age for one kind of run.
line() {
    local vel=vel-$2 age=age-$2 wall cpu
    wall=$(ratio "$(med "$vel" 1)" "$(med "$age" 1)")
    cpu=$(ratio "$(med "$vel" 3)" "$(med "$age" 3)")
    printf '  %-17s velmora-cli %.2f s  age %.2f s  ratio %s (goal <= %s: %s; rounds %s); processor time %.2f s / %.2f s, ratio %s' \
        "$1" "$(med "$vel" 1)" "$(med "$age" 1)" "$wall" "$3" "$(verdict "$wall" "$3")" "$(spread "$vel" "$age")" \
        "$(med "$vel" 3)" "$(med "$age" 3)" "$cpu"
    [ -z "${4:-}" ] || printf ' (goal <= %s: %s)' "$4" "$(verdict "$cpu" "$4")"
    printf '\n'
}
# Against the I/O floor: velmora-cli's median wall time over cat's.
floor_line() {
    local r
    r=$(ratio "$(med "vel-$2" 1)" "$(med cat 1)")
    printf '  %-17s velmora-cli %.2f s  cat %.2f s  ratio %s (goal <= 1.5: %s; rounds %s)\n' \
        "$1" "$(med "vel-$2" 1)" "$(med cat 1)" "$r" "$(verdict "$r" 1.5)" "$(spread "vel-$2" cat)"
}
# The copying every tool here pays, reading the input and writing a new file, is cat's
# processor time; what each tool spends beyond it is its cipher's own, and the lowest
# processor-time ratio possible on this machine lies above cat's time over age's.
copy_line() {
    local vel cat age
    vel=$(med "vel-$2" 3); cat=$(med cat 3); age=$(med "age-$2" 3)
    printf "  %-17s cat %.2f s; beyond it velmora-cli %.2f s, age %.2f s, ratio %s; cat alone is %s of age's\n" \
        "$1" "$cat" "$(awk -v a="$vel" -v b="$cat" 'BEGIN { print a - b }')" \
        "$(awk -v a="$age" -v b="$cat" 'BEGIN { print a - b }')" \
        "$(ratio "$(awk -v a="$vel" -v b="$cat" 'BEGIN { print (a > b ? a - b : 0) }')" \
            "$(awk -v a="$age" -v b="$cat" 'BEGIN { print (a > b ? a - b : 1e-9) }')")" \
        "$(ratio "$cat" "$age")"
}
printf 'age format, %d MiB random in %s, %d alternating rounds, medians (wall time; processor time = user + system)\n' \
    "$size_mib" "$dir" "$rounds"
echo ' same passphrase, work factor 18 both sides:'
line 'encrypt:' enc-pass 0.7
line 'decrypt:' dec-pass 0.7
echo ' same X25519 key:'
line 'encrypt, binary:' enc-key 0.5 0.6
line 'decrypt, binary:' dec-key 0.5 0.6
line 'encrypt, armored:' enc-armor 0.6
line 'decrypt, armored:' dec-armor 0.6
echo ' the I/O floor, cat of the input into a new file in the same rounds:'
floor_line 'encrypt, binary:' enc-key
floor_line 'decrypt, binary:' dec-key
echo ' processor time beyond the copying cat does (its own processor time in the same rounds):'
copy_line 'encrypt, binary:' enc-key
copy_line 'decrypt, binary:' dec-key
printf '  peak memory with a passphrase (scrypt included): velmora-cli encrypt %s MiB, decrypt %s MiB; age %s / %s MiB\n' \
    "$(mib "$peak_ve")" "$(mib "$peak_vd")" "$(mib "$peak_ae")" "$(mib "$peak_ad")"
printf '  payload phase, X25519 (no scrypt): peak %s MiB over every binary and armored run, either way (goal <= 32: %s)\n' \
    "$(mib "$x_peak")" "$(verdict "$x_peak" $((32 * 1024)))"
printf '  payload phase with a passphrase: encrypt %s MiB above scrypt alone (%s MiB, empty file), decrypt %s MiB sampled after scrypt freed its memory (%s samples) (goal <= 32: %s)\n' \
    "$(mib "$beside_enc")" "$(mib "$scrypt_alone")" "$(mib "$after_dec")" "$n_dec" \
    "$(verdict "$(( beside_enc > after_dec ? beside_enc : after_dec ))" $((32 * 1024)))"
printf '  scrypt memory on transparent huge pages (system setting: %s): velmora-cli %s MiB, age %s MiB\n' \
    "$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null)" \
    "$(mib "$(( huge_enc > huge_dec ? huge_enc : huge_dec ))")" "$(mib "$huge_age")"
