#!/usr/bin/env bash
# Several files and whole folders through velmora-cli, each against its own yardstick:
#
#   many files   1,000 files of 64 KiB encrypted with --into, against one file of the
#                same 64,000 KiB (goal: at most 1.3 times its wall time), in the age
#                format and in digit lines;
#   a folder     a folder of 1 GiB packed and encrypted as FOLDER.tar.age, against
#                `tar -c FOLDER | age -r KEY` (goal: at most 1.3 times its wall time);
#
# and velmora-cli's peak memory in both (goal: at most 32 MiB). Both sides encrypt to the
# same X25519 key: a passphrase would add scrypt (work factor 18, about a second and
# 256 MiB) to every file of a batch, as to every file age writes. Every age file needs a
# key exchange of its own (a fresh ephemeral key: one shared by several files would
# reuse the key and nonce that wrap their file keys), about a tenth of a millisecond
# here, which a thousand small files pay a thousand times.
#
#   bench/many.sh [--rounds N] [--folder-mib N] [--dir FOLDER] [--cli PATH]
#
# The files are random bytes in FOLDER (/dev/shm unless --dir), so that the disk does
# not decide; 5 rounds unless --rounds, alternating which side goes first; the figures
# are medians. The machine is shared: read the spread printed beside each median.
set -euo pipefail
export LC_NUMERIC=C # the shell clock's decimal point

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/velmora-cli
rounds=5
folder_mib=1024
dir=/dev/shm
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --folder-mib) folder_mib=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
command -v age >/dev/null || { echo "age is missing: apt-get install age" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "$dir/velmora-many-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
samples=$work/samples
mkdir -p "$samples"
"$cli" keygen "$work/key.txt" >"$work/recipient"
recipient=$(cat "$work/recipient")

# One line a round in $samples/NAME: wall seconds and peak KiB. The wall time is the
# shell's own clock in microseconds: time(1) counts in hundredths, coarse beside runs of
# a few of them.
timed() {
    local name=$1 start end
    shift
    warm
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f "%M" "$@" >/dev/null 2>"$work/stderr" ||
        { echo "$name failed: $(cat "$work/stderr")" >&2; exit 1; }
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/time")" \
        >>"$samples/$name"
}
# On the virtual machines these benches run on, memory the guest freed a while ago is
# given its pages again by the host on first use, at up to ten times the cost of copying
# into it. Whichever run came first after such a while would pay it, so before every
# timed run the memory its results will take is written once and freed: each run, of
# either side, then finds it as a machine of its own would.
warm() { head -c "$(((folder_mib + 64) * 1024 * 1024))" /dev/zero >"$work/warm"; rm -f "$work/warm"; }
# median NAME COLUMN; spread NAME COLUMN: lowest-highest
median() { awk -v c="$2" '{ print $c }' "$samples/$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { awk -v c="$2" '{ print $c }' "$samples/$1" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "making 1,000 files of 64 KiB, one file of 64,000 KiB and a folder of $folder_mib MiB in $work"
mkdir -p "$work/many" "$work/folder/photos/small"
# The thousand files are the one file cut in pieces: the same bytes either way.
head -c $((64000 * 1024)) /dev/urandom >"$work/one"
split -b 64K -a 3 -d "$work/one" "$work/many/file"
# The folder: files of 16 MiB, and a thousand small ones beside them.
head -c $(((folder_mib - 16) * 1024 * 1024)) /dev/urandom | split -b 16M -a 3 -d - "$work/folder/photos/big"
head -c $((16 * 1024 * 1024)) /dev/urandom | split -b 16K -a 4 -d - "$work/folder/photos/small/s"
export VELMORA_PASSWORD="bench password for digit lines"

many() {
    rm -rf "$work/out" && mkdir "$work/out"
    timed many "$cli" encrypt "$work"/many/* --into "$work/out" --age -r "$recipient"
}
one() {
    rm -f "$work/one.age"
    timed one "$cli" encrypt "$work/one" "$work/one.age" --age -r "$recipient"
}
# The digit-line format has no key to make per file: the batch's own cost shows alone.
many_digits() {
    rm -rf "$work/out" && mkdir "$work/out"
    timed many_digits "$cli" encrypt --digits "$work"/many/* --into "$work/out"
}
one_digits() {
    rm -f "$work/one.txt"
    timed one_digits "$cli" encrypt --digits "$work/one" "$work/one.txt"
}
folder() {
    rm -f "$work/photos.tar.age"
    timed folder "$cli" encrypt "$work/folder/photos" "$work/photos.tar.age" --age -r "$recipient"
}
tar_age() {
    rm -f "$work/photos-tar.age"
    timed tar_age sh -c 'tar -c -C "$1" photos | age -r "$2" -o "$3"' sh "$work/folder" \
        "$recipient" "$work/photos-tar.age"
}

for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        many; one; many_digits; one_digits; folder; tar_age
    else
        one; many; one_digits; many_digits; tar_age; folder
    fi
    echo "round $round done"
done
# Unpacking the folder once, for its peak memory.
timed unpack "$cli" decrypt "$work/photos.tar.age" --extract "$work/unpacked" -i "$work/key.txt"
# The folder's archive holds what tar's does.
age -d -i "$work/key.txt" "$work/photos.tar.age" | tar -t | sort >"$work/ours.list"
age -d -i "$work/key.txt" "$work/photos-tar.age" | tar -t | sort >"$work/theirs.list"
cmp -s "$work/ours.list" "$work/theirs.list" || echo "warning: the archives list different entries"

printf '\n%-34s %10s %14s %10s\n' "run (median of $rounds)" "wall s" "spread" "peak MiB"
for name in many one many_digits one_digits folder tar_age; do
    printf '%-34s %10s %14s %10s\n' "$name" "$(median $name 1)" "$(spread $name 1)" \
        "$(awk -v k="$(median $name 2)" 'BEGIN { printf "%.1f", k / 1024 }')"
done
echo
echo "many files / one file:      $(ratio "$(median many 1)" "$(median one 1)") (goal <= 1.3)"
echo "  the same, digit lines:     $(ratio "$(median many_digits 1)" "$(median one_digits 1)")"
echo "folder / tar -c | age:      $(ratio "$(median folder 1)" "$(median tar_age 1)") (goal <= 1.3)"
mib() { awk -v k="$(median "$1" 2)" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "peak memory many / folder / unpacking: $(mib many) / $(mib folder) / $(mib unpack) MiB (goal <= 32)"
