#!/usr/bin/env bash
# run-rejected-preset.sh HOST BUNDLE PRESET: a copy of a factory preset with its low boost set to
# 50 (out of range; the file stays well-formed) is refused by quillstone-host with one line on
# standard error and exit status 1, since the plug-in keeps its own state. QUILLSTONE_EMULATOR, when
# set, runs a host built for another machine (qemu, in a cross build).
set -uo pipefail
host="$1" bundle="$2" preset="$3"
runner=()
[[ -n "${QUILLSTONE_EMULATOR:-}" ]] && runner=("$QUILLSTONE_EMULATOR")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

grep -qa 'id="lowBoost" value="5.0"' "$preset" || fail "$preset has no low boost of 5.0 to change"
sed 's/id="lowBoost" value="5.0"/id="lowBoost" value="50."/' "$preset" >"$work/out-of-range.vstpreset"
"${runner[@]}" "$host" render "$bundle" --seconds 0.1 --out "$work/unused.wav" --preset "$work/out-of-range.vstpreset" \
    >"$work/out" 2>"$work/err"
status=$?
[[ $status == 1 ]] || fail "exit status $status, expected 1: $(cat "$work/err")"
[[ $(wc -l <"$work/err") == 1 ]] || fail "expected one line on standard error: $(cat "$work/err")"
grep -q "^quillstone-host: the plug-in rejected the state in the preset .*out-of-range.vstpreset$" "$work/err" \
    || fail "unexpected message: $(cat "$work/err")"
[[ ! -e "$work/unused.wav" ]] || fail "it rendered all the same"
echo "refused: $(cat "$work/err")"
