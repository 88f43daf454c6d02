#!/usr/bin/env bash
# The wizard on a real X server (Xvfb with the openbox window manager), driven by the
# keyboard alone as a user would: a file that `age -r` encrypted to the user's key is
# given on the command line, Enter goes through the pages, a wrong key file is refused
# on the password page and another one typed there opens the file.
#   wizard_x11_test.sh VELMORA
# Exits 77 (skipped) when Xvfb, openbox, xdotool or the age tools are missing.
set -u
velmora=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox xdotool age age-keygen; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# A display of its own, whichever number is free.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
# The user's settings and files of this run only.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
# Desktops are counted once openbox manages the screen. On a loaded machine the first
# connection can fail: a window manager that gave up is started again.
for _ in 1 2 3; do
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xdotool get_num_desktops >/dev/null 2>&1 && break 2
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
done
xdotool get_num_desktops >/dev/null 2>&1 ||
    fail "openbox did not start: $(cat "$work/openbox.log") (X server: $(cat "$work/xvfb.log"))"

age-keygen -o "$work/mine.txt" 2>/dev/null || fail "age-keygen"
age-keygen -o "$work/other.txt" 2>/dev/null || fail "age-keygen"
head -c 20000 /dev/urandom >"$work/letter"
age -r "$(age-keygen -y "$work/mine.txt")" -o "$work/letter.age" "$work/letter" || fail "age -r"
cp "$work/letter" "$work/expected"
rm "$work/letter"

LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" QT_QPA_PLATFORM=xcb "$velmora" "$work/letter.age" >"$work/velmora.log" 2>&1 &
velmora_pid=$!
pids+=($velmora_pid)

# The wizard's page on screen (each page is a window of its own), once it has the focus.
page=""
next_page() {
    local previous=$1
    for _ in $(seq 100); do
        page=$(xdotool search --onlyvisible --name '^Durkwell Velmora$' 2>/dev/null | head -n1)
        if [ -n "$page" ] && [ "$page" != "$previous" ] &&
            [ "$(xdotool getactivewindow 2>/dev/null)" = "$page" ]; then
            sleep 0.3
            return 0
        fi
        sleep 0.1
    done
    fail "no new page after $previous: $(cat "$work/velmora.log")"
}
no_message_box() {
    if xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; then
        fail "a message box was shown"
    fi
}

next_page ""
start=$page
xdotool key Return # the start page: decryption is chosen for an encrypted file
next_page "$start"
xdotool key Return # the file page: the target proposed beside the source
next_page "$page"
keys=$page
[ -e "$work/letter" ] && fail "written before a key was given"
# The key box has the focus: a key that is not the file's.
xdotool type --delay 20 "$work/other.txt"
xdotool key Return
# The run finds the key wrong and comes back to the password page.
for _ in $(seq 50); do
    shown=$(xdotool search --onlyvisible --name '^Durkwell Velmora$' 2>/dev/null | head -n1)
    [ "$shown" = "$keys" ] && [ "$(xdotool getactivewindow)" = "$keys" ] && break
    sleep 0.1
done
sleep 0.5
[ "$shown" = "$keys" ] || fail "the password page did not come back after a wrong key"
no_message_box
[ -e "$work/letter" ] && fail "a wrong key wrote the target"
# The refused path is selected: typing replaces it.
xdotool type --delay 20 "$work/mine.txt"
xdotool key Return
next_page "$keys"
for _ in $(seq 50); do
    [ -e "$work/letter" ] && break
    sleep 0.1
done
cmp -s "$work/letter" "$work/expected" || fail "the decrypted file differs"
no_message_box
grep -q "mine.txt" "$XDG_CONFIG_HOME/Durkwell/Velmora.conf" || fail "the key file is not remembered"
xdotool key alt+F4 # the window manager closes the last page, which ends the program
for _ in $(seq 50); do
    kill -0 "$velmora_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$velmora_pid" 2>/dev/null && fail "the program did not end"
wait "$velmora_pid" || fail "the program ended with a failure"
echo "passed: a key-only file opened by keyboard, after a wrong key refused on the page"
