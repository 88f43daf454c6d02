#!/usr/bin/env bash
# The README and the help page say what velmora-cli does:
# - their synopses list the forms `velmora-cli --help` prints, one for one (the README's
#   with English placeholders);
# - the README's "How to" runs as written: each ```sh block of that section is run by
#   the side its first line names ("# You:" with velmora-cli, "# Ana:" with age and
#   age-keygen), each side in its own folder; a new .age or .pub file a block makes is
#   "sent" to the other side; the files that arrive are then compared with the
#   originals.
#   readme_test.sh SOURCE_FOLDER VELMORA_CLI
# Exits 77 (skipped) when age, age-keygen or script is missing.
set -euo pipefail
root=$1
cli=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
for tool in age age-keygen script tar; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- The synopses -------------------------------------------------------------------
# --help's usage lines, each form joined with its continuation lines.
"$cli" --help >"$work/help"
awk '
    /^Использование:/ { inside = 1; next }
    inside && /^$/ { exit }
    inside && /^  velmora-cli / { if (form != "") print form; form = substr($0, 3); next }
    inside { sub(/^ +/, ""); form = form " " $0 }
    END { if (form != "") print form }' "$work/help" >"$work/help-forms"
[ -s "$work/help-forms" ] || fail "velmora-cli --help lists no usage"

# The first ```sh block after "## The command-line tool".
awk '/^## The command-line tool/ { section = 1 }
     section && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$root/README.md" >"$work/readme-forms"
sed -e 's/НОВАЯ_ПАПКА/NEW_FOLDER/g' -e 's/ИСТОЧНИК/SOURCE/g' -e 's/ПРИЕМНИК/TARGET/g' \
    -e 's/ПАПКА/FOLDER/g' -e 's/ФАЙЛ/FILE/g' -e 's/КЛЮЧ/KEY/g' \
    -e 's/параметры шифрования/encryption options/' \
    -e 's/параметры расшифровки/decryption options/' -e 's/параметры age/age options/' \
    "$work/help-forms" >"$work/help-forms-en"
diff -u "$work/help-forms-en" "$work/readme-forms" ||
    fail "the README's synopsis differs from velmora-cli --help (above: - --help, + README)"

# The help page's command-line synopsis: the first <pre><code> after id="cli".
awk '/id="cli"/ { section = 1 }
     section && /<pre><code>/ { inside = 1; sub(/.*<pre><code>/, "") }
     inside { done = sub(/<\/code><\/pre>.*/, ""); print; if (done) exit }' \
    "$root/help/index.html" >"$work/page-forms"
diff -u "$work/help-forms" "$work/page-forms" ||
    fail "the help page's synopsis differs from velmora-cli --help (above: - --help, + page)"

# --- How to --------------------------------------------------------------------------
# Each block of the section into its own file, blocks/N.
mkdir "$work/blocks"
awk -v out="$work/blocks" '
    /^## / { section = ($0 == "## How to") }
    section && /^```sh$/ { inside = 1; n++; next }
    inside && /^```$/ { inside = 0; next }
    inside { print > (out "/" n) }' "$root/README.md"
[ -n "$(ls "$work/blocks")" ] || fail "the README has no \"## How to\" with \`\`\`sh blocks"

me=$work/you
ana=$work/ana
mkdir "$me" "$ana" "$me/Photos" "$me/Photos/b" "$ana/Trip"
head -c 70000 /dev/urandom >"$me/report.pdf"
echo "Notes for Ana" >"$me/notes.txt"
head -c 3000 /dev/urandom >"$me/Photos/a.jpg"
echo "inside a folder of the folder" >"$me/Photos/b/c.txt"
head -c 5000 /dev/urandom >"$ana/reply.pdf"
echo "Ana's plan" >"$ana/plan.txt"
head -c 4000 /dev/urandom >"$ana/Trip/map.png"
cp -a "$me" "$work/you-originals"
cp -a "$ana" "$work/ana-originals"

# The passphrase velmora-cli takes from the environment; age asks for it on a terminal,
# which `script` gives it, with the passphrase typed in (twice for age -p).
passphrase="a long passphrase for the test"
cat >"$work/age-on-a-terminal" <<'EOF'
age() {
    local argument asks=0 decrypt=0 identity=0
    for argument in "$@"; do
        case $argument in
        -p | --passphrase) asks=1 ;;
        -d | --decrypt) decrypt=1 ;;
        -i | --identity | -i?* | --identity=*) identity=1 ;;
        esac
    done
    if [ "$asks" = 1 ] || { [ "$decrypt" = 1 ] && [ "$identity" = 0 ]; }; then
        printf '%s\n%s\n' "$README_PASSPHRASE" "$README_PASSPHRASE" |
            script -qec "$(printf '%q ' command age "$@")" /dev/null >/dev/null
    else
        command age "$@"
    fi
}
EOF
send() { # FROM TO: new .age and .pub files go to the other side
    local file
    for file in "$1"/*.age "$1"/*.pub; do
        [ -e "$file" ] && [ ! -e "$2/$(basename "$file")" ] && cp "$file" "$2/"
    done
    return 0
}
block=0
while [ -f "$work/blocks/$((block + 1))" ]; do
    block=$((block + 1))
    case $(head -n 1 "$work/blocks/$block") in
    "# You:"*) side=$me other=$ana ;;
    "# Ana:"*) side=$ana other=$me ;;
    *) fail "how-to block $block does not start with \"# You:\" or \"# Ana:\"" ;;
    esac
    echo "== $(basename "$side"):" && sed 1d "$work/blocks/$block"
    (cd "$side" && PATH="$(dirname "$cli"):$PATH" VELMORA_PASSWORD=$passphrase \
        README_PASSPHRASE=$passphrase \
        bash -euo pipefail -c "source '$work/age-on-a-terminal'; source '$work/blocks/$block'") ||
        fail "how-to block $block failed"
    send "$side" "$other"
done

same() { # ARRIVED ORIGINAL
    [ -f "$1" ] || fail "${1#"$work"/} was not made"
    cmp -s "$1" "$2" || fail "${1#"$work"/} differs from ${2#"$work"/}"
}
grep -q '^AGE-SECRET-KEY-1' "$me/my-key.txt" || fail "my-key.txt holds no key"
grep -q '^age1' "$me/my-key.txt.pub" || fail "my-key.txt.pub holds no public key"
same "$ana/report.pdf" "$work/you-originals/report.pdf"
same "$ana/notes.txt" "$work/you-originals/notes.txt"
same "$me/reply.pdf" "$work/ana-originals/reply.pdf"
same "$me/plan.txt" "$work/ana-originals/plan.txt"
same "$ana/Photos/a.jpg" "$work/you-originals/Photos/a.jpg"
same "$ana/Photos/b/c.txt" "$work/you-originals/Photos/b/c.txt"
# A packed folder unpacks right into the new folder (Trip/map.png, Photos-copy/a.jpg).
same "$me/Trip/map.png" "$work/ana-originals/Trip/map.png"
same "$me/Photos-copy/a.jpg" "$work/you-originals/Photos/a.jpg"
same "$me/Photos-copy/b/c.txt" "$work/you-originals/Photos/b/c.txt"
echo "The README's and the help page's synopses match --help; the how-to ran as written."
