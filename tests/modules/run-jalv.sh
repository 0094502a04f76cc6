#!/usr/bin/env bash
# run-jalv.sh JALV LV2_DIR URI EMBEDDED_PANEL: runs Debian's jalv (JALV is jalv.gtk3 or jalv.qt5)
# with the plug-in on a screen of its own (Xvfb, 1280 x 800) and a JACK server of its own on the
# dummy backend (no sound card), as a new user would. The editor must open embedded in jalv's
# window and show there whole (EMBEDDED_PANEL checks the window's pixels), and jalv must exit with
# status 0 on SIGINT and on SIGTERM (one run each).
set -uo pipefail

jalv="$1"
lv2_dir="$(cd "$2" && pwd)"
uri="$3"
embedded_panel="$4"

fail() { echo "FAIL: $*"; exit 1; }
for program in "$jalv" jackd jack_wait Xvfb xwininfo; do
    command -v "$program" >/dev/null || fail "$program is not installed (tools/install-deps.sh installs it)"
done

source "$(dirname "${BASH_SOURCE[0]}")/x11-windows.sh"

work="$(mktemp -d)"
xvfb_pid="" jackd_pid="" jalv_pid=""
cleanup() {
    # A JACK server or client ended by SIGKILL leaves its shared memory behind, and a server keeps
    # its place in the machine's registry of servers, which has room for a few only: each is asked
    # to stop, and killed only when it does not.
    for pid in "$jalv_pid" "$jackd_pid" "$xvfb_pid"; do
        [[ -n "$pid" ]] || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
jalv_ended() { ! kill -0 "$jalv_pid" 2>/dev/null; }

# wait_until SECONDS COMMAND...: runs the command until it succeeds, up to the deadline.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# A screen of 1280 x 800 on a free display number, which Xvfb names once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 30 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# A JACK server of this test's own, on the dummy backend.
export JACK_DEFAULT_SERVER="quillstone-jalv-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --wait --timeout 30 >/dev/null 2>&1 || fail "the JACK server did not start: $(cat "$work/jackd.log")"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" LV2_PATH="$lv2_dir:/usr/lib/lv2"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

name="$(basename "$jalv")"
for signal in INT TERM; do
    "$jalv" "$uri" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!

    # jalv names its window after the plug-in; it holds the 980 x 430 editor below jalv's menu.
    window="$(wait_for_window Quillstone 980 430 60 "$jalv_pid")"
    case $? in
        0) ;;
        2) fail "$name ended before it showed its window: $(cat "$work/jalv.log")" ;;
        *) fail "$name showed no window called Quillstone of at least 980x430 within 60 s (${window:-none seen}): $(cat "$work/jalv.log")" ;;
    esac
    read -r id width height <<<"$window"
    echo "$name: window $id, ${width}x${height} on a 1280x800 screen"

    # The editor paints a moment after the window appears: wait for the whole panel to show.
    wait_until 30 "$embedded_panel" "$id" >"$work/panel.log" 2>&1
    panel_status=$?
    cat "$work/panel.log"
    ((panel_status == 0)) || fail "$name does not show the whole panel"

    kill "-$signal" "$jalv_pid"
    wait_until 20 jalv_ended || fail "$name still runs 20 s after SIG$signal"
    wait "$jalv_pid"
    status=$?
    jalv_pid=""
    [[ "$status" == 0 ]] || fail "$name exited with status $status after SIG$signal: $(cat "$work/jalv.log")"
    echo "$name: exit status 0 after SIG$signal"
done
echo "$name: the editor shows whole, embedded in its window, and it quits cleanly on SIGINT and SIGTERM"
