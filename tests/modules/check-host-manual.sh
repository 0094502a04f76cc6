#!/usr/bin/env bash
# check-host-manual.sh HOST PAGE: every command and every option that 'HOST help' lists appears
# in the manual page PAGE (roff), so that the page cannot fall behind the program.
set -euo pipefail

host="$1"
page="$2"

usage="$("$host" help)"
# The page as words: roff's escaped hyphens and font changes undone.
text="$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")"

# The commands are the indented names under "commands:", up to the next blank-free heading.
commands="$(awk '/^commands:/ { listing = 1; next } listing && /^[^ ]/ { listing = 0 }
                 listing && /^  [a-z]/ { print $1 }' <<<"$usage")"
options="$(grep -oE -- '(^|[^A-Za-z0-9-])--?[a-z][a-z-]*' <<<"$usage" | sed -E 's/^[^-]+//' | sort -u)"
[[ -n "$commands" && -n "$options" ]] || { echo "FAIL: no commands or options found in '$host help'"; exit 1; }

missing=()
for command in $commands help; do
    grep -qE "quillstone-host $command([^a-z-]|\$)" <<<"$text" || missing+=("command $command")
done
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || missing+=("option $option")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "FAIL: the manual page $page lacks: ${missing[*]}"
    exit 1
fi
echo "manual: $(wc -w <<<"$commands") commands and $(wc -w <<<"$options") options of '$(basename "$host") help' are in $(basename "$page")"
