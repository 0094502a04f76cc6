#!/usr/bin/env bash
# standalone-round-trip.sh APP IN.settings OUT.settings [--same-state]: starts the standalone APP in
# a fresh home whose settings file (~/.config/Quillstone.settings) is IN, waits for its window,
# quits it with SIGTERM as a desktop session ends it, and copies the settings file it saved to OUT.
# With --same-state it also fails unless the plug-in state it saved ("filterState") is byte for
# byte the one IN held: the app took the saved state as it was and gives it back unchanged.
#
# It wrote saved-by-0.2.0/standalone-every-band-noise/Quillstone.settings with 0.2.0's app (from
# the seed that quillstone_saved_sessions write leaves there), and the tests run it on this
# build's app with that file.
set -uo pipefail

app="$1" in="$2" out="$3" same="${4:-}"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIPPED: no X display"
    exit 0
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../modules/x11-windows.sh"
source "$here/../modules/process-support.sh"
fail() { echo "FAIL: $*"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"
cp "$in" "$home/.config/Quillstone.settings" || fail "cannot read $in"

HOME="$home" ALSA_CONFIG_PATH=/dev/null "$app" >"$home/out.log" 2>"$home/err.log" &
pid=$!
window_or_fail Quillstone 980 430 30 "$pid" "$home/err.log" "the app"
kill -TERM "$pid"
wait_for_exit "$pid" 30
[[ -n "$exit_status" ]] || { kill -KILL "$pid"; fail "still running 30 s after SIGTERM"; }
[[ "$exit_status" == 0 ]] || fail "exit status $exit_status: $(cat "$home/err.log")"
cp "$home/.config/Quillstone.settings" "$out" || fail "the app saved no settings"

state_of() { grep -o 'name="filterState" val="[^"]*"' "$1"; }
if [[ "$same" == --same-state ]]; then
    [[ -n "$(state_of "$in")" ]] || fail "$in holds no plug-in state"
    [[ "$(state_of "$in")" == "$(state_of "$out")" ]] ||
        fail "the app saved another plug-in state than it was given: $(state_of "$out" | cut -c1-80)..."
    echo "standalone: $(basename "$in")'s plug-in state ($(state_of "$in" | sed 's/.*val="\([0-9]*\)\..*/\1/') bytes) read and saved again unchanged"
else
    echo "standalone: the app saved $out"
fi
