#!/usr/bin/env bash
# The first lines a newcomer meets say what the programs do: files (several, folders),
# with a password or keys; none of them claims one file at a time with a password.
# Checked are the README's opening paragraph, the descriptions of both Debian packages
# (velmora and velmora-cli), the AppStream summaries and description, the desktop entry's
# comments and the manual pages' NAME lines and the wizard's --help, as installed:
#   documents_test.sh SOURCE_FOLDER --package PACKAGE.deb...  (the Debian packages)
#   documents_test.sh SOURCE_FOLDER --build BUILD_FOLDER      (cmake --install, CPack's
#                                                              descriptions)
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
installed=$work/root
# Each package's description, summary first, in descriptions/PACKAGE.
descriptions=$work/descriptions
mkdir "$descriptions"
case ${2:-} in
--package)
    for package in "${@:3}"; do
        dpkg-deb -x "$package" "$installed"
        dpkg-deb -f "$package" Description >"$descriptions/$(dpkg-deb -f "$package" Package)"
    done
    ;;
--build)
    cmake --install "$3" --prefix "$installed/usr" >/dev/null
    printf 'include("%s/CPackConfig.cmake")\n' "$3" >"$work/description.cmake"
    cat >>"$work/description.cmake" <<'EOF'
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" component)
    file(WRITE "${DESCRIPTIONS}/${CPACK_DEBIAN_${component}_PACKAGE_NAME}"
        "${CPACK_DEBIAN_${component}_DESCRIPTION}")
endforeach()
EOF
    cmake -DDESCRIPTIONS="$descriptions" -P "$work/description.cmake"
    ;;
*)
    echo "usage: $0 SOURCE_FOLDER (--package DEB... | --build BUILD_FOLDER)" >&2
    exit 2
    ;;
esac
share=$installed/usr/share

failures=0
# NAME LANGUAGE TEXT: TEXT says files and folders, with a password or keys, and makes no
# claim of one file at a time.
check() {
    local text
    text=$(tr '\n' ' ' <<<"$3" | tr -s ' ')
    local needed forbidden
    if [ "$2" = en ]; then
        needed=('files' 'folders?' 'password' 'keys')
        forbidden='one file at a time|(encrypts?|decrypts?) (or decrypts? )?a file|a file with a password'
    else
        needed=('файл(ов|ы)' 'пап(ок|ки|ку)' 'парол' 'ключ')
        forbidden='по одному файлу|один файл|файла паролем'
    fi
    if [ -z "$text" ]; then
        echo "$1: not found" >&2
        failures=$((failures + 1))
        return
    fi
    for word in "${needed[@]}"; do
        if ! grep -qiE "$word" <<<"$text"; then
            echo "$1 does not say \"$word\": $text" >&2
            failures=$((failures + 1))
        fi
    done
    if grep -qiE "$forbidden" <<<"$text"; then
        echo "$1 claims one file at a time: $text" >&2
        failures=$((failures + 1))
    fi
}
# The value of KEY= in the [Desktop Entry] group.
desktop_value() {
    awk -v key="$1" -F= '/^\[/ { group = $0 } group == "[Desktop Entry]" && $1 == key {
        sub(/^[^=]*=/, ""); print }' "$share/applications/velmora.desktop"
}
# A manual page's NAME line as man shows it.
name_line() {
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$share/man/man1/$1.1.gz" |
        awk '/^ИМЯ/ { getline; sub(/^ +/, ""); print; exit }'
}
metainfo=$share/metainfo/com.durkwell.Velmora.metainfo.xml

check "README.md, first paragraph" en \
    "$(awk 'NR > 1 && /^$/ && started { exit } NR > 1 && !/^$/ { started = 1; print }' "$root/README.md")"
for package in velmora velmora-cli; do
    description=$(cat "$descriptions/$package" 2>/dev/null || true)
    check "$package package summary" en "$(sed -n 1p <<<"$description")"
    check "$package package description" en "$(sed 1d <<<"$description")"
done
check "AppStream summary" en "$(sed -n 's:.*<summary>\(.*\)</summary>.*:\1:p' "$metainfo")"
check "AppStream summary (ru)" ru \
    "$(sed -n 's:.*<summary xml\:lang="ru">\(.*\)</summary>.*:\1:p' "$metainfo")"
check "AppStream description" en "$(awk '/<p>/ { inside = 1; next } /<\/p>/ { exit } inside' "$metainfo")"
check "AppStream description (ru)" ru \
    "$(awk '/<p xml:lang="ru">/ { inside = 1; next } inside && /<\/p>/ { exit } inside' "$metainfo")"
check "desktop entry Comment" en "$(desktop_value Comment)"
check "desktop entry Comment[ru]" ru "$(desktop_value 'Comment[ru]')"
check "velmora(1) NAME" ru "$(name_line velmora)"
check "velmora-cli(1) NAME" ru "$(name_line velmora-cli)"
check "velmora --help" ru \
    "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$installed/usr/bin/velmora" --help |
        sed -n 2p)"

if [ "$failures" -gt 0 ]; then
    echo "FAILED: $failures of the documents' first lines say too little or too much" >&2
    exit 1
fi
echo "The README, the packages, AppStream, the desktop entry, the manual pages and --help" \
    "say files and folders, with a password or keys."
