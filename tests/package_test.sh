#!/usr/bin/env bash
# The two Debian packages, built by CPack from one build folder:
#
#   tests/package_test.sh SOURCE_FOLDER BUILD_FOLDER
#
# velmora-cli (the command-line tool, with no desktop library) and velmora (the wizard and
# the desktop's files) together hold what `cmake --install` lays out, neither a file of
# the other's. Unpacked into a fresh root their programs run from there (the help page
# found from bin/ at ../share/velmora/help), velmora-cli from its own package alone. On
# CI, a throwaway machine where this runs as root, they are also installed with dpkg -i,
# velmora-cli alone first as on a server, so that their dependencies and the desktop's
# triggers are exercised, and purged again, which must leave nothing of theirs behind.
# lintian may report no error and no warning but the missing copyright file: no licence
# has been chosen yet.
set -euo pipefail
source_folder=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
cli_package=$(echo "$work"/debs/velmora-cli_*.deb)
desktop_package=$(echo "$work"/debs/velmora_*.deb)
if [ ! -f "$cli_package" ] || [ ! -f "$desktop_package" ]; then
    fail "cpack made no velmora-cli or no velmora package: $(ls "$work/debs")"
fi

# The files of PACKAGE.deb (directories with a slash at the end), as absolute paths.
contents() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | sed -e 's:^\./:/:' -e '/^\/$/d' | sort
}
files() { grep -v '/$' || true; }
contents "$cli_package" >"$work/cli.contents"
contents "$desktop_package" >"$work/desktop.contents"
shared=$(comm -12 <(files <"$work/cli.contents") <(files <"$work/desktop.contents"))
[ -z "$shared" ] || fail "in both packages: $shared"
cmake --install "$build" --prefix "$work/installed/usr" >/dev/null
missing=$(comm -23 <(cd "$work/installed" && find . ! -type d | sed 's:^\.::' | sort) \
    <(sort "$work/cli.contents" "$work/desktop.contents"))
[ -z "$missing" ] || fail "installed by cmake --install but in no package: $missing"
cli_files=$(files <"$work/cli.contents")
expected_cli_files="/usr/bin/velmora-cli
/usr/share/bash-completion/completions/velmora-cli
/usr/share/doc/velmora-cli/changelog.gz
/usr/share/man/man1/velmora-cli.1.gz"
[ "$cli_files" = "$expected_cli_files" ] || fail "velmora-cli holds: $cli_files"

# velmora-cli is for machines without a desktop: nothing of Qt, X11 or OpenGL.
for field in Depends Pre-Depends Recommends; do
    value=$(dpkg-deb -f "$cli_package" "$field")
    ! grep -qiE 'qt|libx|xcb|mesa|libgl|wayland|zxcvbn' <<<"$value" ||
        fail "velmora-cli's $field pulls in the desktop: $value"
done
echo "velmora-cli Depends: $(dpkg-deb -f "$cli_package" Depends)"
echo "velmora Depends: $(dpkg-deb -f "$desktop_package" Depends)"
echo "velmora Recommends: $(dpkg-deb -f "$desktop_package" Recommends)"

run_cli() { # FOLDER: velmora-cli answers and makes a round trip
    "$1/velmora-cli" --version
    printf 'a secret line\n' >"$work/plain.txt"
    rm -f "$work/plain.txt.age" "$work/back.txt"
    VELMORA_PASSWORD="package check password" "$1/velmora-cli" encrypt "$work/plain.txt" \
        "$work/plain.txt.age" --work-factor 10 >/dev/null
    VELMORA_PASSWORD="package check password" "$1/velmora-cli" decrypt "$work/plain.txt.age" \
        "$work/back.txt" >/dev/null
    cmp "$work/plain.txt" "$work/back.txt"
}
run_wizard() { # FOLDER: the wizard answers without a display
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1/velmora" --help | sed -n 1p
}
dpkg-deb -x "$cli_package" "$work/cli-root"
run_cli "$work/cli-root/usr/bin"
dpkg-deb -x "$cli_package" "$work/root"
dpkg-deb -x "$desktop_package" "$work/root"
run_cli "$work/root/usr/bin"
run_wizard "$work/root/usr/bin"
test -f "$work/root/usr/share/velmora/help/index.html"

# Built as dpkg-buildflags asks: position-independent, full RELRO with immediate binding,
# fortified library calls; and without the compiler's .comment section.
for program in "$work"/root/usr/bin/*; do
    headers=$(readelf -W --file-header --program-headers --dynamic --section-headers "$program")
    grep -q 'Type: *DYN' <<<"$headers" && grep -q 'GNU_RELRO' <<<"$headers" &&
        grep -q 'FLAGS.*BIND_NOW' <<<"$headers" && grep -q 'FLAGS_1.*PIE' <<<"$headers" ||
        fail "$program: not built hardened"
    ! grep -q ' \.comment ' <<<"$headers" || fail "$program: has a .comment section"
    symbols=$(readelf -W --dyn-syms "$program")
    grep -q '__[a-z_]*_chk@' <<<"$symbols" || fail "$program: no fortified library call"
done
# Their descriptions, AppStream data, desktop entry and manual pages say what the
# programs do.
"$source_folder/tests/documents_test.sh" "$source_folder" --package "$cli_package" "$desktop_package"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    # Left by an earlier run that stopped half way.
    dpkg --purge velmora velmora-cli >/dev/null 2>&1 || true
    sort -u "$work/cli.contents" "$work/desktop.contents" | sed 's:/$::' >"$work/paths"
    while read -r path; do
        [ ! -e "$path" ] || echo "$path"
    done <"$work/paths" >"$work/there-before"
    dpkg -i "$cli_package" >/dev/null
    run_cli /usr/bin
    man -w velmora-cli
    dpkg -i "$desktop_package" >/dev/null
    run_wizard /usr/bin
    man -w velmora
    # What dpkg says it installed is what the packages hold.
    listed=$(dpkg -L velmora velmora-cli | grep -vxE '(/\.)?' | sort -u)
    [ "$listed" = "$(sort -u "$work/paths")" ] ||
        fail "dpkg -L differs from the packages' contents: \
$(diff <(echo "$listed") <(sort -u "$work/paths") || true)"
    dpkg --purge velmora velmora-cli >/dev/null
    ! dpkg-query -W -f='${Status}\n' velmora velmora-cli 2>/dev/null | grep -q installed ||
        fail "still installed after purge"
    left=$(comm -23 <(sort -u "$work/paths") <(sort -u "$work/there-before") |
        while read -r path; do [ ! -e "$path" ] || echo "$path"; done)
    [ -z "$left" ] || fail "left after purge: $left"
    echo "Installed velmora-cli alone, then velmora; purged both, nothing of theirs left"
fi

lintian_findings=$(lintian "$cli_package" "$desktop_package" 2>&1 | grep -E '^(E|W): ' |
    grep -v ': no-copyright-file$' || true)
[ -z "$lintian_findings" ] || fail "lintian: $lintian_findings"
echo "Packages $(basename "$cli_package") and $(basename "$desktop_package"): run," \
    "lintian has no error or warning but the copyright file"
