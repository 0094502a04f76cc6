#!/usr/bin/env bash
# run-standalone-settings.sh APP: starts the standalone app with a damaged or odd settings file in a
# fresh home, once per case: it must show its window within the usual 30 s, quit with status 0 on
# SIGTERM and save fresh settings; a file it could not read must be found moved aside beside itself
# with its bytes intact and named on stderr, and a readable one must have been read (a value only
# it holds is saved again).
set -uo pipefail

app="$1"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIPPED: no X display"
    exit 0
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
config="$home/.config"
settings="$config/Quillstone.settings"

fail() { echo "FAIL: $*"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/x11-windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/process-support.sh"

readable='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="1"/>
  <VALUE name="readBackMark" val="kept from the file"/>
</PROPERTIES>
'

# write_case NAME: writes the settings file of that case.
write_case() {
    case "$1" in
        readable) printf '%s' "$readable" >"$settings" ;;
        empty) : >"$settings" ;;
        truncated) printf '%s' "${readable:0:90}" >"$settings" ;;
        binary-noise) head -c 65536 /dev/urandom >"$settings" ;;
        deep) { printf '<PROPERTIES>'; yes '<a>' | head -n 200000 | tr -d '\n'; } >"$settings" ;;
        large) { printf '<PROPERTIES><VALUE name="x" val="y"/>'; yes 'A line of text that fills fifty megabytes. ' |
                     head -c 50000000; printf '</PROPERTIES>'; } >"$settings" ;;
        many-attributes) { printf '<PROPERTIES><VALUE name="x"'; seq -f ' a%.0f="1"' 1 100000 | tr -d '\n';
                           printf '/></PROPERTIES>'; } >"$settings" ;;
        *) fail "no case $1" ;;
    esac
}

for case_name in readable empty truncated binary-noise deep large many-attributes; do
    rm -rf "$config"
    mkdir -p "$config"
    write_case "$case_name"
    before="$(sha256sum <"$settings" | cut -d' ' -f1)"
    size="$(stat -c %s "$settings")"

    started=$(date +%s%N)
    HOME="$home" ALSA_CONFIG_PATH=/dev/null "$app" >"$home/out.log" 2>"$home/err.log" &
    pid=$!
    window_or_fail Quillstone 980 430 30 "$pid" "$home/err.log" "$case_name: the app"
    shown_ms=$(( ($(date +%s%N) - started) / 1000000 ))

    kill -TERM "$pid"
    wait_for_exit "$pid" 30
    status=$exit_status
    [[ -n "$status" ]] || { kill -KILL "$pid"; fail "$case_name: still running 30 s after SIGTERM"; }
    [[ "$status" == 0 ]] || fail "$case_name: exit status $status: $(cat "$home/err.log")"
    grep -q 'name="filterState"' "$settings" 2>/dev/null || fail "$case_name: no fresh settings saved"

    moved=("$config"/Quillstone.settings.damaged-*)
    case "$case_name" in
        readable | empty)
            [[ ! -e "${moved[0]}" ]] || fail "$case_name: a readable file was moved aside to ${moved[0]}"
            ! grep -q 'settings file' "$home/err.log" || fail "$case_name: a readable file was reported: $(cat "$home/err.log")"
            if [[ "$case_name" == readable ]]; then
                grep -q 'kept from the file' "$settings" || fail "readable: the file's own value was not read"
            fi
            echo "$case_name ($size bytes): window after $shown_ms ms, read as it was"
            ;;
        *)
            [[ ${#moved[@]} == 1 && -f "${moved[0]}" ]] || fail "$case_name: not moved aside (${moved[*]})"
            [[ "$(sha256sum <"${moved[0]}" | cut -d' ' -f1)" == "$before" ]] || fail "$case_name: the bytes moved aside differ"
            [[ "$(grep -c 'settings file' "$home/err.log")" == 1 ]] \
                && grep -qF "moved it to ${moved[0]}" "$home/err.log" \
                || fail "$case_name: stderr does not say once where the file went: $(cat "$home/err.log")"
            echo "$case_name ($size bytes): window after $shown_ms ms, moved to $(basename "${moved[0]}")"
            ;;
    esac
done
echo "standalone: every damaged or odd settings file handled"
