#!/usr/bin/env bash
# The measurement behind the age payload's choice of library for each primitive:
# builds bench/primitives.cpp against the system's libsodium and libcrypto and runs it.
#
#   bench/primitives.sh [ROUNDS]     (5 unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046 # pkg-config's flags are words
c++ -std=c++20 -O2 -Wall -Wextra -o "$work/primitives" "$root/bench/primitives.cpp" \
    $(pkg-config --cflags --libs libsodium libcrypto)
"$work/primitives" "${1:-5}"
