#!/usr/bin/env bash
# run-jalv.sh JALV LV2_DIR URI EMBEDDED_PANEL [DPI WIDTH HEIGHT SCALE]: runs Debian's jalv (JALV is
# jalv.gtk3 or jalv.qt5) with the plug-in on a screen of its own (Xvfb, 1280 x 800) and a JACK
# server of its own on the dummy backend (no sound card), as a new user would. The editor must open
# embedded in jalv's window and show there whole (EMBEDDED_PANEL checks the window's pixels), and
# jalv must exit with status 0 on SIGINT and on SIGTERM (one run each).
# With DPI, the screen is a 4K one (3840 x 2160) whose resource database says Xft.dpi: DPI, as a
# desktop at that scale sets it; a jalv that gives no scale of its own (before 1.6.8) must show the
# panel whole at the desktop's, WIDTH x HEIGHT, drawn at SCALE; one that gives a scale, at its own.
set -uo pipefail

jalv="$1"
lv2_dir="$(cd "$2" && pwd)"
uri="$3"
embedded_panel="$4"
dpi="${5:-}"
panel=(980 430 1)
screen=1280x800
if [[ -n "$dpi" ]]; then
    panel=("$6" "$7" "$8")
    screen=3840x2160
fi

fail() { echo "FAIL: $*"; exit 1; }
for program in "$jalv" jackd jack_wait Xvfb xwininfo; do
    command -v "$program" >/dev/null || fail "$program is not installed (tools/install-deps.sh installs it)"
done

source "$(dirname "${BASH_SOURCE[0]}")/x11-windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/process-support.sh"

work="$(mktemp -d)"
xvfb_pid="" jackd_pid="" jalv_pid=""
cleanup() {
    stop_processes "$jalv_pid" "$jackd_pid" "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# A screen of 1280 x 800 on the first display number from 99 up that a server can take (Xvfb writes
# its number once it is ready, and gives up at once on a number in use). Below 99 is where programs
# look when DISPLAY is unset, and where the tests that run without a display must find nothing.
ready_or_gone() { [[ -s "$work/display" ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
for ((number = 99; number < 400; number++)); do
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_until 30 ready_or_gone
    [[ -s "$work/display" ]] && break
    stop_processes "$xvfb_pid"
    xvfb_pid=""
done
[[ -n "$xvfb_pid" ]] || fail "Xvfb did not start on any display from :99 to :399: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
if [[ -n "$dpi" ]]; then
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dpi")" ||
        fail "cannot set Xft.dpi in the display's resource database"
fi

start_jack_server "quillstone-jalv-$$" "$work/jackd.log" || fail "the JACK server did not start: $(cat "$work/jackd.log")"
use_private_home "$work" "$lv2_dir"

name="$(basename "$jalv")"
# await_window WIDTH HEIGHT: sets window to "ID WIDTH HEIGHT" of jalv's window once it is at least
# that large.
await_window() { window_or_fail Quillstone "$1" "$2" 60 "$jalv_pid" "$work/jalv.log" "$name"; }
for signal in INT TERM; do
    "$jalv" "$uri" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!

    # jalv names its window after the plug-in; it holds the editor below jalv's menu.
    await_window 980 430
    # jalv from 1.6.8 on (Debian 13) gives its UI a scale, GTK's whole-number window scale, and
    # prints it before it makes the UI; a host's own scale wins over the desktop's, so the panel
    # is then at jalv's scale. Earlier jalv (Debian 12) gives none, and the desktop's holds.
    expected=("${panel[@]}")
    host_scale="$(sed -n 's/^Scale factor: *\([0-9.]*\)$/\1/p' "$work/jalv.log" | head -n 1)"
    if [[ -n "$dpi" && -n "$host_scale" ]]; then
        read -r -a expected < <(awk -v s="$host_scale" 'BEGIN { printf "%d %d %s\n", int(980 * s + 0.5), int(430 * s + 0.5), s }')
        echo "$name gives its UI the scale $host_scale: the panel is expected at ${expected[0]}x${expected[1]}, the host's scale"
    fi
    await_window "${expected[0]}" "${expected[1]}"
    read -r id width height <<<"$window"
    echo "$name: window $id, ${width}x${height} on a $screen screen${dpi:+ at Xft.dpi $dpi}"

    # The editor paints a moment after the window appears: wait for the whole panel to show.
    wait_until 30 "$embedded_panel" "$id" "${expected[@]}" >"$work/panel.log" 2>&1
    panel_status=$?
    cat "$work/panel.log"
    ((panel_status == 0)) || fail "$name does not show the whole panel"

    kill "-$signal" "$jalv_pid"
    wait_for_exit "$jalv_pid" 20
    [[ -n "$exit_status" ]] || fail "$name still runs 20 s after SIG$signal"
    status=$exit_status
    jalv_pid=""
    [[ "$status" == 0 ]] || fail "$name exited with status $status after SIG$signal: $(cat "$work/jalv.log")"
    echo "$name: exit status 0 after SIG$signal"
done
echo "$name: the editor shows whole, embedded in its window, and it quits cleanly on SIGINT and SIGTERM"
