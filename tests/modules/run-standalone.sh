#!/usr/bin/env bash
# run-standalone.sh APP CLICK_WINDOW: starts the standalone app on the X display with no sound card
# to use and a fresh home, waits for its window with the editor, asks it to quit (SIGTERM, SIGINT
# and a click on the window's close button, one in each of three runs) and expects a clean exit
# with status 0 and the saved plug-in state.
set -uo pipefail

app="$1"
click_window="$2"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIPPED: no X display"
    exit 0
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/x11-windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/process-support.sh"

for way in SIGTERM SIGINT close; do
    rm -rf "${home:?}"/.config
    # No sound card: ALSA finds nothing to open, and there is no JACK server.
    HOME="$home" ALSA_CONFIG_PATH=/dev/null "$app" >"$home/out.log" 2>&1 &
    pid=$!

    # The editor is 980 x 430; the window holds it below its title bar. The window may first show
    # at another size and take the editor's a moment later.
    window_or_fail Quillstone 980 430 30 "$pid" "$home/out.log" "the app"
    read -r id width height <<<"$window"
    echo "$way: window $id, ${width}x${height}"

    case "$way" in
        SIG*) kill "-${way#SIG}" "$pid" ;;
        # The window draws its own title bar, 26 pixels high inside a 1-pixel border, with the
        # close button rightmost.
        close) "$click_window" Quillstone $((width - 16)) 14 || { kill -KILL "$pid"; fail "could not click the window"; } ;;
    esac
    # On a busy machine the window can be listed at its size before it is on the screen, and a
    # click then goes to the screen behind it: while the app runs on, click again.
    again=()
    [[ "$way" == close ]] && again=("$click_window" Quillstone $((width - 16)) 14)
    wait_for_exit "$pid" 30 "${again[@]}"
    status=$exit_status
    [[ -n "$status" ]] || { kill -KILL "$pid"; fail "still running 30 s after $way"; }
    [[ "$status" == 0 ]] || fail "exit status $status after $way: $(cat "$home/out.log")"
    grep -q 'name="filterState"' "$home/.config/Quillstone.settings" 2>/dev/null \
        || fail "no plug-in state saved in ~/.config/Quillstone.settings after $way"
    [[ -z "$(find_window Quillstone)" ]] || fail "the window is still there after $way"
done
echo "standalone: quits cleanly on SIGTERM, on SIGINT and from its close button"
