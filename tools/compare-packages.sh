#!/usr/bin/env bash
# compare-packages.sh DIR_A DIR_B: the binary packages in two folders are the same packages: the
# same names, and for each the same files (paths, kinds and modes; not their bytes, which two
# builds may differ in) and the same control fields but for those that describe the build itself.
# Debug-symbol packages (-dbgsym, which only dpkg-buildpackage makes) are left out. Prints each
# difference; exits 1 if there is one.
#
# tools/debian-package.sh runs it on the packages that dpkg-buildpackage and CPack make from one
# build tree, so that the packages of Debian 12 (made by CPack) are those of the source package.
set -euo pipefail

[[ $# -eq 2 && -d "$1" && -d "$2" ]] || { echo "usage: tools/compare-packages.sh DIR_A DIR_B" >&2; exit 2; }

fields=(Package Version Architecture Section Priority Maintainer Homepage Depends Breaks Replaces
        Suggests Enhances Description)
differences=0
differ() { echo "differ: $*"; differences=$((differences + 1)); }

names() {
    for deb in "$1"/*.deb; do
        dpkg-deb -f "$deb" Package
    done | grep -v -- '-dbgsym$' | LC_ALL=C sort
}
deb_of() {
    local deb
    for deb in "$1"/*.deb; do
        if [[ "$(dpkg-deb -f "$deb" Package)" == "$2" ]]; then
            echo "$deb"
            return
        fi
    done
}
# Each file, link and folder as "MODE PATH" (a link with its target), without owners, sizes and
# times.
contents() {
    dpkg-deb --fsys-tarfile "$1" | tar -t -v --numeric-owner -f - |
        awk '{ mode = $1; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print mode, $0 }' |
        sed 's|^\([^ ]*\) \./|\1 /|; s|/$||' | grep -v ' /\?$' | LC_ALL=C sort
}

if ! diff <(names "$1") <(names "$2") >/dev/null; then
    differ "the packages: $(names "$1" | tr '\n' ' ')against $(names "$2" | tr '\n' ' ')"
fi
compared=0
while IFS= read -r -u 3 name; do
    a="$(deb_of "$1" "$name")" b="$(deb_of "$2" "$name")"
    [[ -n "$a" && -n "$b" ]] || continue
    compared=$((compared + 1))
    for field in "${fields[@]}"; do
        if [[ "$(dpkg-deb -f "$a" "$field")" != "$(dpkg-deb -f "$b" "$field")" ]]; then
            differ "$name $field: '$(dpkg-deb -f "$a" "$field")' against '$(dpkg-deb -f "$b" "$field")'"
        fi
    done
    if ! diff <(contents "$a") <(contents "$b") >/dev/null; then
        differ "$name's files:"
        diff <(contents "$a") <(contents "$b") | sed -n 's/^[<>] /    &/p' || true
    fi
done 3< <(names "$1")

if [[ $differences -gt 0 ]]; then
    exit 1
fi
echo "compare-packages: the same $compared packages (names, files, modes and control fields)"
