#!/usr/bin/env bash
# The fault matrix of velmora-cli: every way a run can go wrong, each against a target
# that already holds something precious. A failing case must exit non-zero, name the
# real cause in its message (never "Unknown error", never the password), leave the
# target byte for byte as it was, add no file to its folder and leave the source alone.
#
#   tests/fault_matrix.sh PATH/TO/velmora-cli
#
# Run as root it also mounts a small tmpfs (disk full) and runs cases as the user
# "nobody" (permissions, which root ignores); otherwise those cases are skipped.
set -uo pipefail

cli_built=$(realpath "$1")
work=$(mktemp -d)
chmod 755 "$work"
mounted=""
cleanup() {
    [ -z "$mounted" ] || umount "$mounted" 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A copy that the unprivileged user can run wherever the build lives.
cli=$work/velmora-cli
cp "$cli_built" "$cli"
chmod 755 "$cli"
export VELMORA_PASSWORD="matrix password 42"
data=$(cd "$(dirname "$0")/data" && pwd)
root=false
[ "$(id -u)" -eq 0 ] && root=true

passed=0
failed=0
skipped=0
case_number=0

fingerprint() { # what a path holds, for before/after comparison
    if [ -d "$1" ]; then echo "folder"; elif [ -S "$1" ]; then echo "socket"; elif [ -e "$1" ]; then sha256sum <"$1" | cut -c1-64; else echo "absent"; fi
}

# A fresh folder for a case, with a 100 kB source and a precious target.
new_case() {
    case_number=$((case_number + 1))
    dir=$work/case$case_number
    mkdir -p "$dir"
    chmod 755 "$dir"
    head -c 100000 /dev/urandom >"$dir/source"
    printf 'precious target\n' >"$dir/target"
    chmod 644 "$dir/source" "$dir/target"
}

ok() { echo "ok    $1"; passed=$((passed + 1)); }
fail() { echo "FAIL  $1: $2"; failed=$((failed + 1)); }
skip() { echo "skip  $1: $2"; skipped=$((skipped + 1)); }

# remember FOLDER TARGET SOURCE: notes what they hold; untouched then names what changed.
remember() {
    kept_folder=$1 kept_target=$2 kept_source=$3
    kept_listing=$(ls -A "$1")
    kept_target_print=$(fingerprint "$2")
    kept_source_print=$(fingerprint "$3")
}
untouched() {
    [ "$(fingerprint "$kept_target")" = "$kept_target_print" ] || echo -n " target changed;"
    [ "$(fingerprint "$kept_source")" = "$kept_source_print" ] || echo -n " source changed;"
    [ "$(ls -A "$kept_folder")" = "$kept_listing" ] ||
        echo -n " folder changed: $(ls -A "$kept_folder" | tr '\n' ' ');"
}

# expect_failure NAME EXPECTED_TEXT FOLDER SOURCE TARGET -- COMMAND...
# (an empty EXPECTED_TEXT: no message is looked for)
expect_failure() {
    local name=$1 expected=$2 status
    remember "$3" "$5" "$4"
    shift 6
    "$@" >"$work/out" 2>"$work/err"
    status=$?
    local problems=""
    [ "$status" -ne 0 ] || problems+=" exit status 0;"
    [ "$status" -lt 128 ] || problems+=" killed by signal $((status - 128));"
    [ -z "$expected" ] || grep -qF -- "$expected" "$work/err" || problems+=" message lacks '$expected';"
    ! grep -q "Unknown error" "$work/err" || problems+=" says Unknown error;"
    ! grep -qF "$VELMORA_PASSWORD" "$work/err" || problems+=" message shows the password;"
    problems+=$(untouched)
    if [ -z "$problems" ]; then ok "$name"; else fail "$name" "$problems stderr: $(head -c 300 "$work/err")"; fi
}

# --- Disk full and size limit --------------------------------------------------------
new_case
if $root && mkdir -p "$work/full" && mount -t tmpfs -o size=256k tmpfs "$work/full" 2>/dev/null; then
    mounted=$work/full
    printf 'precious target\n' >"$work/full/target"
    expect_failure "disk full" "на диске нет свободного места" "$work/full" "$dir/source" "$work/full/target" \
        -- "$cli" encrypt --digits "$dir/source" "$work/full/target" --force
    umount "$work/full" && mounted=""
else
    skip "disk full" "needs root to mount a small tmpfs"
fi

new_case
expect_failure "file-size limit" "превышен допустимый размер файла" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'ulimit -f 64; exec "$0" encrypt --digits "$1" "$2" --force' "$cli" "$dir/source" "$dir/target"

# --- Permissions ---------------------------------------------------------------------
# Root reads and writes whatever it likes, so as root these run as "nobody".
as_user=()
$root && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)

new_case
chmod 000 "$dir/source"
expect_failure "unreadable source" "доступ запрещен" "$dir" "$dir/source" "$dir/target" \
    -- "${as_user[@]}" "$cli" encrypt --digits "$dir/source" "$dir/target" --force

new_case
chmod 555 "$dir"
expect_failure "read-only target folder" "доступ запрещен" "$dir" "$dir/source" "$dir/target" \
    -- "${as_user[@]}" "$cli" encrypt --digits "$dir/source" "$dir/target" --force
chmod 755 "$dir"

# --- Missing and wrong kinds of files --------------------------------------------------
new_case
expect_failure "target folder missing" "файл или папка не найдены" "$dir" "$dir/source" "$dir/no-such/target" \
    -- "$cli" encrypt --digits "$dir/source" "$dir/no-such/target"

new_case
mkdir "$dir/folder"
expect_failure "target is a folder" "это папка, а не файл" "$dir" "$dir/source" "$dir/folder" \
    -- "$cli" encrypt --digits "$dir/source" "$dir/folder" --force

new_case
mkdir "$dir/folder"
expect_failure "source is a folder with --digits" "» шифруется только в формате age" "$dir" "$dir/folder" "$dir/target" \
    -- "$cli" encrypt --digits "$dir/folder" "$dir/target" --force

new_case
rm "$dir/source"
expect_failure "source vanished" "файл или папка не найдены" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" decrypt "$dir/source" "$dir/target" --force

# --- Stops at random points ------------------------------------------------------------
# The source is a pipe fed slowly, so the run lasts about two seconds.
# The feeder opens the pipe in its own process, the one the case kills afterwards: a
# feeder left waiting for a reader that was stopped first would hold the matrix's output
# open for ever.
slow_feed() {
    exec >"$1" 2>/dev/null
    for _ in $(seq 40); do head -c 50000 /dev/urandom; sleep 0.05; done
}

for signal in INT KILL; do
    for delay in 0.1 0.4 0.9 1.5; do
        new_case
        rm "$dir/source"
        mkfifo "$dir/pipe"
        name="SIG$signal after ${delay}s"
        remember "$dir" "$dir/target" "$dir/source"
        slow_feed "$dir/pipe" &
        feeder=$!
        "$cli" encrypt --digits "$dir/pipe" "$dir/target" --force >"$work/out" 2>"$work/err" &
        pid=$!
        sleep "$delay"
        kill -s "$signal" "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=$?
        kill "$feeder" 2>/dev/null
        wait "$feeder" 2>/dev/null
        problems=""
        [ "$status" -ne 0 ] || problems+=" exit status 0;"
        if [ "$signal" = INT ]; then
            [ "$status" -eq 130 ] || problems+=" exit status $status, not 130;"
            grep -q "прервана" "$work/err" || problems+=" no word of the stop;"
        fi
        problems+=$(untouched)
        if [ -z "$problems" ]; then ok "$name"; else fail "$name" "$problems $(head -c 200 "$work/err")"; fi
    done
done

# --- Standard error that cannot be written -----------------------------------------------
# A failing run still fails with status 1: it is not killed by SIGPIPE, nor does its
# message land in a file opened on the free descriptor 2.
new_case
expect_failure "standard error closed" "" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'exec "$@" 2>&-' - "$cli" decrypt "$dir/source" "$dir/target" --force
new_case
remember "$dir" "$dir/target" "$dir/source"
{ sleep 0.3; "$cli" decrypt "$dir/source" "$dir/target" --force 2>&1 >/dev/null; echo $? >"$work/status"; } | true
problems=$(untouched)
[ "$(cat "$work/status")" = 1 ] || problems+=" exit status $(cat "$work/status"), not 1;"
if [ -z "$problems" ]; then ok "standard error a pipe without reader"; else fail "standard error a pipe without reader" "$problems"; fi

# --- Encrypted files that are not right -------------------------------------------------
new_case
cp "$data/bad-out-of-range.key-A.txt" "$dir/source"
expect_failure "wrong password (line out of range)" "Убедитесь в правильности пароля" "$dir" "$dir/source" "$dir/target" \
    -- env VELMORA_PASSWORD=A "$cli" decrypt "$dir/source" "$dir/target" --force

new_case
"$cli" encrypt --digits "$dir/source" "$dir/encrypted" >/dev/null 2>&1
# CR LF and four digits off: the last line keeps three to five digits, too few for a byte.
head -c -6 "$dir/encrypted" >"$dir/cut" && rm "$dir/encrypted"
expect_failure "file cut inside a line" "обрывается посреди строки" "$dir" "$dir/cut" "$dir/target" \
    -- "$cli" decrypt "$dir/cut" "$dir/target" --force

new_case
head -c 100000000 /dev/zero | tr '\0' '1' >"$dir/long"
expect_failure "100 MB line without a line end" "не является строкой из 7–9 цифр" "$dir" "$dir/long" "$dir/target" \
    -- /usr/bin/time -f "%e %M" -o "$work/usage" "$cli" decrypt "$dir/long" "$dir/target" --force
read -r seconds rss_kib < <(tail -n 1 "$work/usage")
if awk -v s="$seconds" 'BEGIN { exit !(s < 1) }' && [ "$rss_kib" -lt 65536 ]; then
    ok "100 MB line fails fast (${seconds} s) in flat memory (${rss_kib} KiB)"
else
    fail "100 MB line fails fast in flat memory" "${seconds} s, ${rss_kib} KiB"
fi
rm -f "$dir/long"

new_case
expect_failure "binary junk" "не является строкой из 7–9 цифр" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" decrypt "$dir/source" "$dir/target" --force

new_case
"$cli" encrypt --digits "$dir/source" "$dir/encrypted" >/dev/null 2>&1
printf 'this is not a digit line\r\n' >>"$dir/encrypted"
expect_failure "encrypted file followed by junk" "не является строкой из 7–9 цифр" "$dir" "$dir/encrypted" "$dir/target" \
    -- "$cli" decrypt "$dir/encrypted" "$dir/target" --force

# --- Unusual names: success or a clear failure, never a crash or another name -----------
# The number of entries in a folder, whatever characters their names hold.
entries() {
    local found
    found=$(find "$1" -mindepth 1 -maxdepth 1 -printf x)
    echo "${#found}"
}

# try_name NAME TARGET_NAME: encrypt to that name; on success the file must be there and
# decrypt back; on failure nothing may be added.
try_name() {
    local name=$1 target_name=$2
    new_case
    local listing status problems="" before
    listing=$(ls -A "$dir")
    before=$(entries "$dir")
    "$cli" encrypt --digits "$dir/source" "$dir/$target_name" --force >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 0 ]; then
        [ -f "$dir/$target_name" ] || problems+=" reported success but the file is missing;"
        "$cli" decrypt "$dir/$target_name" "$dir/back" >/dev/null 2>&1 && cmp -s "$dir/source" "$dir/back" ||
            problems+=" does not decrypt back;"
        rm -f "$dir/back"
        [ "$(entries "$dir")" -eq $((before + 1)) ] || problems+=" not exactly one new file;"
    elif [ "$status" -eq 1 ]; then
        [ -s "$work/err" ] || problems+=" failed without a message;"
        ! grep -q "Unknown error" "$work/err" || problems+=" says Unknown error;"
        [ "$(ls -A "$dir")" = "$listing" ] || problems+=" folder changed;"
    else
        problems+=" exit status $status;"
    fi
    if [ -z "$problems" ]; then
        ok "$name ($([ "$status" -eq 0 ] && echo written || echo "refused: $(head -c 120 "$work/err" | tr '\n' ' ')"))"
    else
        fail "$name" "$problems"
    fi
}

try_name "name with spaces" "a name with  spaces.txt"
try_name "name with quotes" "it's a \"quoted\" name.txt"
try_name "name with a newline" "line one
line two.txt"
try_name "name with a non-UTF-8 byte" $'caf\xe9.txt'
try_name "255-byte name, new" "$(printf 'n%.0s' $(seq 255))"

# Replacing a file of the longest name: the visible temporary name is shortened to fit.
for route in unnamed named; do
    new_case
    long_name=$(printf 'r%.0s' $(seq 255))
    printf 'precious target\n' >"$dir/$long_name"
    listing=$(ls -A "$dir")
    VELMORA_NAMED_TEMPORARY=$([ $route = named ] && echo 1 || echo 0) \
        "$cli" encrypt --digits "$dir/source" "$dir/$long_name" --force >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 0 ] && [ "$(ls -A "$dir")" = "$listing" ] &&
        "$cli" decrypt "$dir/$long_name" "$dir/back" >/dev/null 2>&1 && cmp -s "$dir/source" "$dir/back"; then
        ok "255-byte name, replacing ($route temporary file)"
    else
        fail "255-byte name, replacing ($route temporary file)" "exit $status $(head -c 200 "$work/err")"
    fi
done

# A path just under the system's limit of 4096 bytes, and one over it.
new_case
deep=$dir
while [ ${#deep} -lt 3900 ]; do deep=$deep/$(printf 'd%.0s' $(seq 200)); done
mkdir -p "$deep"
near_name=$(printf 'p%.0s' $(seq $((4090 - ${#deep} - 1))))
listing=$(ls -A "$deep")
"$cli" encrypt --digits "$dir/source" "$deep/$near_name" >"$work/out" 2>"$work/err"
status=$?
if { [ "$status" -eq 0 ] && [ -f "$deep/$near_name" ]; } || { [ "$status" -eq 1 ] && [ "$(ls -A "$deep")" = "$listing" ]; }; then
    ok "path of $(( ${#deep} + 1 + ${#near_name} )) bytes (exit $status)"
else
    fail "path near the length limit" "exit $status $(head -c 200 "$work/err")"
fi
over_name=$(printf 'o%.0s' $(seq 250))
deeper=$deep/$(printf 'e%.0s' $(seq 200))
expect_failure "path over the length limit" "слишком длинное имя файла" "$deep" "$dir/source" "$deeper/$over_name" \
    -- "$cli" encrypt --digits "$dir/source" "$deeper/$over_name"

# --- Targets that are not regular files -------------------------------------------------
# check NAME CONDITION...: one row from a test command's outcome.
check() {
    local name=$1
    shift
    if "$@"; then ok "$name"; else fail "$name" "$(head -c 300 "$work/err")"; fi
}

new_case
mkfifo "$dir/fifo"
# Bounded: a tool that failed before opening the FIFO must not leave the reader waiting.
timeout 30 cat "$dir/fifo" >"$work/from-fifo" &
reader=$!
"$cli" encrypt --digits "$dir/source" "$dir/fifo" --force >"$work/out" 2>"$work/err"
status=$?
wait "$reader"
"$cli" encrypt --digits "$dir/source" "$dir/direct" >/dev/null 2>&1
check "FIFO target is written into, stays a FIFO" \
    test "$status" -eq 0 -a -p "$dir/fifo" -a "$(fingerprint "$work/from-fifo")" = "$(fingerprint "$dir/direct")"

new_case
before=$(stat -c '%F %a %t:%T' /dev/null)
"$cli" encrypt --digits "$dir/source" /dev/null --force >"$work/out" 2>"$work/err"
status=$?
check "/dev/null with --force is written into, stays the device ($before)" \
    test "$status" -eq 0 -a "$(stat -c '%F %a %t:%T' /dev/null)" = "$before"

new_case
if perl -MIO::Socket::UNIX -e 'my $s = IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or exit 1' "$dir/socket" 2>/dev/null; then
    expect_failure "socket target is refused" "не обычный файл, не канал и не устройство" "$dir" "$dir/source" "$dir/socket" \
        -- "$cli" encrypt --digits "$dir/source" "$dir/socket" --force
else
    skip "socket target is refused" "perl cannot make a socket here"
fi

new_case
"$cli" encrypt --digits "$dir/source" /dev/stdout 2>"$work/err" | cat >"$work/piped"
"$cli" encrypt --digits "$dir/source" "$dir/direct" >/dev/null 2>&1
check "/dev/stdout on a pipe" test "$(fingerprint "$work/piped")" = "$(fingerprint "$dir/direct")"

new_case
"$cli" encrypt --digits "$dir/source" "$dir/direct" >/dev/null 2>&1
"$cli" encrypt --digits - - <"$dir/source" >"$work/piped" 2>"$work/err"
check "- as source and target" test "$(fingerprint "$work/piped")" = "$(fingerprint "$dir/direct")"

new_case
ln -s "$dir/nowhere" "$dir/link"
expect_failure "dangling symbolic link as the target" "ссылка на несуществующий файл" "$dir" "$dir/source" "$dir/link" \
    -- "$cli" encrypt --digits "$dir/source" "$dir/link" --force

# --- Around the run ----------------------------------------------------------------------
# Two runs started together on one new target: exactly one wins, the other says so.
for route in unnamed named; do
    new_case
    head -c 3000000 /dev/urandom >"$dir/source"
    export VELMORA_NAMED_TEMPORARY=$([ $route = named ] && echo 1 || echo 0)
    "$cli" encrypt --digits "$dir/source" "$dir/new" >/dev/null 2>"$work/err1" &
    first=$!
    "$cli" encrypt --digits "$dir/source" "$dir/new" >/dev/null 2>"$work/err2" &
    second=$!
    wait "$first"; status1=$?
    wait "$second"; status2=$?
    unset VELMORA_NAMED_TEMPORARY
    "$cli" decrypt "$dir/new" "$dir/back" >/dev/null 2>&1
    check "two runs on one new target, one wins ($route temporary file)" \
        test "$((status1 + status2))" -eq 1 -a "$(ls -A "$dir" | tr '\n' ' ')" = "back new source target " \
        -a "$(fingerprint "$dir/back")" = "$(fingerprint "$dir/source")" \
        -a "$(grep -c "уже существует" "$work/err1" "$work/err2" | awk -F: '{ n += $2 } END { print n }')" -eq 1
done

# Replacing keeps the file's mode, owner and group.
if $root; then
    # mode owner group, and the mode expected after: no setuid or setgid carried over
    for identity in "444 root root 444" "640 nobody nogroup 640" "6755 root root 755"; do
        new_case
        read -r mode owner group after <<<"$identity"
        chown "$owner:$group" "$dir/target"
        chmod "$mode" "$dir/target"
        "$cli" encrypt --digits "$dir/source" "$dir/target" --force >/dev/null 2>"$work/err"
        expected="$after $owner $group"
        check "replacing a $mode $owner:$group file keeps $expected" \
            test "$(stat -c '%a %U %G' "$dir/target")" = "$expected"
    done
else
    skip "replacing keeps mode, owner and group" "needs root to give files away"
fi

# No stray temporary file after any signal that stops a run, on both routes; SIGPIPE is
# ignored, so that run ends normally.
for route in unnamed named; do
    for signal in HUP QUIT PIPE ALRM USR1 USR2 TERM INT; do
        new_case
        rm "$dir/source"
        mkfifo "$dir/pipe"
        remember "$dir" "$dir/target" "$dir/source"
        (head -c 300000 /dev/urandom; sleep 0.6) >"$dir/pipe" 2>/dev/null &
        feeder=$!
        VELMORA_NAMED_TEMPORARY=$([ $route = named ] && echo 1 || echo 0) \
            "$cli" encrypt --digits "$dir/pipe" "$dir/target" --force >"$work/out" 2>"$work/err" &
        pid=$!
        sleep 0.4
        kill -s "$signal" "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        kill "$feeder" 2>/dev/null
        wait "$feeder" 2>/dev/null
        name="SIG$signal, $route temporary file"
        if [ "$signal" = PIPE ]; then
            problems=""
            [ "$status" -eq 0 ] || problems+=" exit status $status;"
            [ "$(ls -A "$dir")" = "$kept_listing" ] || problems+=" folder changed: $(ls -A "$dir" | tr '\n' ' ');"
        else
            problems=$(untouched)
            expected=$((128 + $(kill -l "$signal")))
            [ "$status" -eq "$expected" ] || problems+=" exit status $status, not $expected;"
            grep -q "прервана" "$work/err" || problems+=" no word of the stop;"
        fi
        if [ -z "$problems" ]; then ok "$name"; else fail "$name" "$problems $(head -c 200 "$work/err")"; fi
    done
done

# An impossible target fails before the source is read: /dev/zero would never end.
new_case
expect_failure "256-byte name fails before reading the source" "слишком длинное имя файла" "$dir" "$dir/source" "$dir/target" \
    -- timeout 5 "$cli" encrypt --digits /dev/zero "$dir/$(printf 'n%.0s' $(seq 256))"
new_case
expect_failure "missing folder fails before reading the source" "файл или папка не найдены" "$dir" "$dir/source" "$dir/target" \
    -- timeout 5 "$cli" encrypt --digits /dev/zero "$dir/no-such/target"
if $root; then
    new_case
    chmod 555 "$dir"
    expect_failure "read-only folder fails before reading the source" "доступ запрещен" "$dir" "$dir/source" "$dir/target" \
        -- timeout 5 "${as_user[@]}" "$cli" encrypt --digits /dev/zero "$dir/new"
    chmod 755 "$dir"
fi
new_case
mkdir "$work/gone"
expect_failure "working folder deleted" "файл или папка не найдены" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'cd "$1" && rmdir "$1" && exec "$2" encrypt --digits "$3" relative' - "$work/gone" "$cli" "$dir/source"

# --- One file, one part in a run ------------------------------------------------------------
# A password or key file that is the source would take the data (or the data it); a
# target that is a password or key file would replace it.
recipient=$(grep -o 'age1[a-z0-9]*' "$data/age/key.txt" | head -n 1)
new_case
expect_failure "password file is the piped source (/dev/stdin)" "это файл-источник" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'printf "pw-123456\nDATA\n" | exec "$0" encrypt --digits - "$1" --force --password-file /dev/stdin' "$cli" "$dir/target"
new_case
expect_failure "password file is the redirected source (/dev/fd/0)" "это файл-источник" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'exec "$0" encrypt --digits - "$1" --force --password-file /dev/fd/0 <"$2"' "$cli" "$dir/target" "$dir/source"
new_case
expect_failure "identity file is the source (/proc/self/fd/0)" "это файл-источник" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'exec "$0" decrypt - "$1" --force -i /proc/self/fd/0 <"$2"' "$cli" "$dir/target" "$dir/source"
new_case
expect_failure "recipients file is the source" "это файл-источник" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" encrypt "$dir/source" "$dir/target" --force --age -R "$dir/source"
new_case
cp "$data/age/key.txt" "$dir/target"
"$cli" encrypt "$dir/source" "$dir/sealed" --age -r "$recipient" >/dev/null 2>&1
expect_failure "identity file as the target" "файл пароля или ключа" "$dir" "$dir/sealed" "$dir/target" \
    -- "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/target"
new_case
"$cli" encrypt --digits "$dir/source" "$dir/sealed" >/dev/null 2>&1
printf '%s\n' "$VELMORA_PASSWORD" >"$dir/target"
expect_failure "password file as the target" "файл пароля или ключа" "$dir" "$dir/sealed" "$dir/target" \
    -- "$cli" decrypt "$dir/sealed" "$dir/target" --force --password-file "$dir/target"

# --- Standard streams the caller closed ---------------------------------------------------
new_case
expect_failure "standard output closed (encrypt)" "Стандартный вывод закрыт" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'exec "$0" encrypt "$1" - --age -r "$2" >&-' "$cli" "$dir/source" "$recipient"
new_case
"$cli" encrypt --digits "$dir/source" "$dir/sealed" >/dev/null 2>&1
expect_failure "standard output closed (decrypt)" "Стандартный вывод закрыт" "$dir" "$dir/sealed" "$dir/target" \
    -- bash -c 'exec "$0" decrypt "$1" - >&-' "$cli" "$dir/sealed"
new_case
expect_failure "standard input closed" "Стандартный ввод закрыт" "$dir" "$dir/source" "$dir/target" \
    -- bash -c 'exec "$0" encrypt --digits - "$1" --force <&-' "$cli" "$dir/target"

# --- A new key whose public half cannot be shown is not kept ---------------------------------
new_case
expect_failure "keygen, standard output full" "Не удается вывести открытый ключ" "$dir" "$dir/source" "$dir/key" \
    -- bash -c 'exec "$0" keygen "$1" >/dev/full' "$cli" "$dir/key"
new_case
expect_failure "keygen, standard output closed" "Не удается вывести открытый ключ" "$dir" "$dir/source" "$dir/key" \
    -- bash -c 'exec "$0" keygen "$1" >&-' "$cli" "$dir/key"
new_case
expect_failure "keygen, standard output a pipe without reader" "Не удается вывести открытый ключ" "$dir" "$dir/source" "$dir/key" \
    -- bash -c '{ sleep 0.3; "$0" keygen "$1"; echo $? >"$2"; } | true; exit "$(cat "$2")"' "$cli" "$dir/key" "$work/status"

# --- Folders unpacked from an archive: refused entries leave no folder behind -------------------
# make_tar CASE FILE: a small tar archive built by Python's tarfile.
make_tar() {
    python3 - "$1" "$2" <<'PYTHON'
import io, sys, tarfile
def entry(name, kind=tarfile.REGTYPE, link="", data=b""):
    info = tarfile.TarInfo(name)
    info.type, info.linkname, info.size = kind, link, len(data)
    return info, io.BytesIO(data) if kind == tarfile.REGTYPE else None
cases = {
    "escape": [entry("../escape", data=b"x")],
    "link out": [entry("d/l", tarfile.SYMTYPE, "../../../etc"), entry("d/l/passwd", data=b"x")],
    "good": [entry("tree/one", data=b"1" * 5000), entry("tree/two", data=b"2" * 5000)],
    "large": [entry("tree/big", data=bytes(range(256)) * 4096)],
}
with tarfile.open(sys.argv[2], "w", format=tarfile.GNU_FORMAT) as tar:
    for info, data in cases[sys.argv[1]]:
        tar.addfile(info, data)
PYTHON
}
# sealed_tar CASE: $dir/archive.tar.age holding that archive.
sealed_tar() {
    make_tar "$1" "$work/plain.tar"
    "$cli" encrypt "$work/plain.tar" "$dir/archive.tar.age" --age --work-factor 10 >/dev/null 2>&1
    rm -f "$work/plain.tar"
}

new_case
sealed_tar escape
expect_failure "unpacking: an entry escaping the folder" "ведет за пределы папки" "$dir" "$dir/archive.tar.age" "$dir/new" \
    -- "$cli" decrypt "$dir/archive.tar.age" --extract "$dir/new"
new_case
sealed_tar "link out"
expect_failure "unpacking: a link out of the folder" "ведущую за пределы папки" "$dir" "$dir/archive.tar.age" "$dir/new" \
    -- "$cli" decrypt "$dir/archive.tar.age" --extract "$dir/new"
new_case
make_tar good "$work/plain.tar"
printf 'X' | dd of="$work/plain.tar" bs=1 seek=$((512 * 11 + 2)) conv=notrunc status=none
"$cli" encrypt "$work/plain.tar" "$dir/archive.tar.age" --age --work-factor 10 >/dev/null 2>&1
expect_failure "unpacking: a damaged tar block" "поврежден после «tree/one»" "$dir" "$dir/archive.tar.age" "$dir/new" \
    -- "$cli" decrypt "$dir/archive.tar.age" --extract "$dir/new"
new_case
sealed_tar good
mkdir "$dir/new"
expect_failure "unpacking: the folder exists" "уже существует" "$dir" "$dir/archive.tar.age" "$dir/new" \
    -- "$cli" decrypt "$dir/archive.tar.age" --extract "$dir/new"
new_case
sealed_tar large
if $root && mkdir -p "$work/full" && mount -t tmpfs -o size=256k tmpfs "$work/full" 2>/dev/null; then
    mounted=$work/full
    expect_failure "unpacking: disk full" "на диске нет свободного места" "$work/full" "$dir/archive.tar.age" "$work/full/new" \
        -- "$cli" decrypt "$dir/archive.tar.age" --extract "$work/full/new"
    umount "$work/full" && mounted=""
else
    skip "unpacking: disk full" "needs root to mount a small tmpfs"
fi

# --- Several files into a folder: each its own run --------------------------------------------
# many_check NAME STATUS EXPECTED_STATUS LISTING EXPECTED_LISTING [PROBLEM]
many_check() {
    local problems=$6
    [ "$2" -eq "$3" ] || problems+=" exit status $2, not $3;"
    [ "$4" = "$5" ] || problems+=" results: $4, not $5;"
    ! grep -qF "$VELMORA_PASSWORD" "$work/err" || problems+=" message shows the password;"
    if [ -z "$problems" ]; then ok "$1"; else fail "$1" "$problems stderr: $(head -c 300 "$work/err")"; fi
}
new_case
mkdir "$dir/out"
printf 'first\n' >"$dir/a"
printf 'precious result\n' >"$dir/out/source.txt"
"$cli" encrypt --digits "$dir/a" "$dir/source" --into "$dir/out" >"$work/out" 2>"$work/err"
status=$?
problem=""
[ "$(cat "$dir/out/source.txt")" = "precious result" ] || problem=" the existing result changed;"
grep -qF "уже существует" "$work/err" || problem+=" no line for the existing result;"
grep -qF "зашифровано файлов: 1 из 2, с ошибкой: 1." "$work/err" || problem+=" no final count;"
many_check "several files: a result name exists" "$status" 1 "$(ls "$dir/out" | tr '\n' ' ')" "a.txt source.txt " "$problem"

new_case
mkdir "$dir/out"
mkfifo "$dir/first"
printf 'third\n' >"$dir/third"
{ sleep 0.3; rm "$dir/third"; printf 'first\n' >"$dir/first"; } &
"$cli" encrypt --digits "$dir/first" "$dir/source" "$dir/third" --into "$dir/out" >"$work/out" 2>"$work/err"
status=$?
wait
problem=""
grep -qF "«$dir/third»: файл или папка не найдены" "$work/err" || problem=" no line for the vanished source;"
many_check "several files: a source vanishes mid-run" "$status" 1 "$(ls "$dir/out" | tr '\n' ' ')" "first.txt source.txt " "$problem"

new_case
mkdir "$dir/out"
mkfifo "$dir/second"
printf 'third\n' >"$dir/third"
"$cli" encrypt --digits "$dir/source" "$dir/second" "$dir/third" --into "$dir/out" >"$work/out" 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
status=$?
problem=""
grep -qF "операция прервана, зашифровано файлов: 1 из 3" "$work/err" || problem=" no word of the stop;"
many_check "several files: a stop between files" "$status" 143 "$(ls "$dir/out" | tr '\n' ' ')" "source.txt " "$problem"

# --- Protected identity files, SSH keys, plugins ------------------------------------------
new_case
"$cli" keygen "$dir/key.age" --protect >"$dir/key.pub" 2>/dev/null
"$cli" encrypt "$dir/source" "$dir/sealed" --age -R "$dir/key.pub" >/dev/null 2>&1
expect_failure "protected identity, wrong passphrase" "Неверный пароль файла ключа" "$dir" "$dir/sealed" "$dir/target" \
    -- env VELMORA_PASSWORD="not the key's passphrase" "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/key.age"
expect_failure "protected identity, no terminal and no passphrase" "защищен паролем, а терминала" "$dir" "$dir/sealed" "$dir/target" \
    -- env -u VELMORA_PASSWORD setsid -w "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/key.age"
new_case
expect_failure "SSH stanza tagged for the key does not open" "помечена вашим ключом SSH" "$dir" "$data/age/ssh-ed25519-other-key-my-tag.key.age" "$dir/target" \
    -- "$cli" decrypt "$data/age/ssh-ed25519-other-key-my-tag.key.age" "$dir/target" --force -i "$data/age/ssh-ed25519.key"
new_case
expect_failure "SSH stanza body of the wrong length" "неверной длины" "$dir" "$data/age/ssh-rsa-body-short.key.age" "$dir/target" \
    -- "$cli" decrypt "$data/age/ssh-rsa-body-short.key.age" "$dir/target" --force -i "$data/age/ssh-rsa.key"
new_case
ssh-keygen -q -t ecdsa -N "" -C matrix -f "$dir/id_ecdsa"
"$cli" encrypt "$dir/source" "$dir/sealed" --age -r "$recipient" >/dev/null 2>&1
expect_failure "SSH identity of a type age has no stanza for" "типа «ecdsa-sha2-nistp256»" "$dir" "$dir/sealed" "$dir/target" \
    -- "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/id_ecdsa"
expect_failure "SSH recipient of a type age has no stanza for" "ecdsa-sha2-nistp256" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" encrypt "$dir/source" "$dir/target" --force --age -R "$dir/id_ecdsa.pub"
new_case
ssh-keygen -q -t rsa -b 1024 -N "" -C matrix -f "$dir/id_rsa"
expect_failure "RSA recipient under 2048 bits" "1024 бит слишком короток" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" encrypt "$dir/source" "$dir/target" --force --age -r "$(cat "$dir/id_rsa.pub")"
new_case
ssh-keygen -q -t rsa -b 2048 -N "$VELMORA_PASSWORD" -C matrix -f "$dir/id_rsa"
"$cli" encrypt "$dir/source" "$dir/sealed" --age -R "$dir/id_rsa.pub" >/dev/null 2>&1
expect_failure "protected RSA key in OpenSSH's format, wrong passphrase" "Неверный пароль файла ключа" "$dir" "$dir/sealed" "$dir/target" \
    -- env VELMORA_PASSWORD="not the key's passphrase" "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/id_rsa"
new_case
ssh-keygen -q -t ed25519 -N "$VELMORA_PASSWORD" -Z chacha20-poly1305@openssh.com -C matrix -f "$dir/id_ed25519"
"$cli" encrypt "$dir/source" "$dir/sealed" --age -R "$dir/id_ed25519.pub" >/dev/null 2>&1
expect_failure "protected OpenSSH key under a cipher not read here" "«chacha20-poly1305@openssh.com»" "$dir" "$dir/sealed" "$dir/target" \
    -- "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/id_ed25519"
new_case
printf 'AGE-PLUGIN-YUBIKEY-1QQQQQQQQQQQQQQQQZW43EM\n' >"$dir/plugin-key"
"$cli" encrypt "$dir/source" "$dir/sealed" --age -r "$recipient" >/dev/null 2>&1
expect_failure "plugin identity" "age-plugin-yubikey" "$dir" "$dir/sealed" "$dir/target" \
    -- "$cli" decrypt "$dir/sealed" "$dir/target" --force -i "$dir/plugin-key"
expect_failure "plugin recipient" "age-plugin-yubikey" "$dir" "$dir/source" "$dir/target" \
    -- "$cli" encrypt "$dir/source" "$dir/target" --force --age -r age1yubikey1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqjrljxx

echo "faults: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
