#!/usr/bin/env bash
# check-debian-lists.sh SOURCE_DIR BUILD_DIR: the source package in debian/ stays in step with the
# build. Every file that the build installs belongs to exactly one binary package
# (debian/<package>.install) or is named in debian/not-installed, and every entry of those lists
# names something the build installs; the version in debian/changelog is the project's; and
# debian/copyright holds the licence in LICENSE word for word.
set -euo pipefail

source_dir="$1"
build_dir="$2"
debian="$source_dir/debian"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
problems=0
problem() { echo "FAIL: $*"; problems=$((problems + 1)); }

DESTDIR="$work/root" cmake --install "$build_dir" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }
(cd "$work/root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
[[ -s "$work/installed" ]] || { echo "FAIL: the install put nothing in place"; exit 1; }

# Each list's entries (comments and blank lines aside), as "LIST ENTRY" lines. An entry is a path
# under the install root: a file, or a folder that takes everything beneath it.
: >"$work/entries"
for list in "$debian"/*.install "$debian/not-installed"; do
    name="$(basename "$list")"
    sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$list" | while read -r entry _; do
        echo "$name ${entry#/}"
    done >>"$work/entries"
done

# The list each installed file is claimed by; a file claimed twice or not at all is a fault.
while IFS= read -r file; do
    claims="$(awk -v f="$file" '{ e = $2; if (f == e || index(f, e "/") == 1) print $1 }' "$work/entries")"
    count="$(printf '%s' "$claims" | grep -c . || true)"
    if [[ "$count" -eq 0 ]]; then
        problem "/$file is installed but in no debian/*.install and not in debian/not-installed"
    elif [[ "$count" -gt 1 ]]; then
        problem "/$file is claimed by more than one list: $(echo "$claims" | tr '\n' ' ')"
    fi
done <"$work/installed"

# An entry that claims nothing has gone stale.
while read -r name entry; do
    if ! awk -v e="$entry" '$0 == e || index($0, e "/") == 1 { found = 1 } END { exit !found }' "$work/installed"; then
        problem "debian/$name names $entry, which the build does not install"
    fi
done <"$work/entries"

# The version the packages get is the one the build reports.
changelog_version="$(sed -n '1s/^quillstone (\([^)]*\)).*/\1/p' "$debian/changelog")"
project_version="$(sed -n 's/^project(Quillstone VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
[[ -n "$project_version" && "$changelog_version" == "$project_version" ]] ||
    problem "debian/changelog is at version '$changelog_version', the project at '$project_version'"

# The licence paragraph of debian/copyright, unfolded, is LICENSE.
awk '/^License: AGPL-3\+$/ { n++; next } n == 2 && /^ / { line = substr($0, 2); print (line == ".") ? "" : line }' \
    "$debian/copyright" >"$work/licence"
sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' "$source_dir/LICENSE" >"$work/LICENSE"
cmp -s "$work/licence" "$work/LICENSE" || problem "the licence text in debian/copyright is not LICENSE's"

if [[ $problems -gt 0 ]]; then
    exit 1
fi
echo "debian/: $(wc -l <"$work/installed") installed files, each in one list; version $changelog_version; licence as LICENSE"
