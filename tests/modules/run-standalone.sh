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

# The top-level window called "Quillstone" and its size, or nothing.
find_window() {
    xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Quillstone": .* \([0-9]*\)x\([0-9]*\)+.*/\1 \2 \3/p' | head -n 1
}

for way in SIGTERM SIGINT close; do
    rm -rf "${home:?}"/.config
    # No sound card: ALSA finds nothing to open, and there is no JACK server.
    HOME="$home" ALSA_CONFIG_PATH=/dev/null "$app" >"$home/out.log" 2>&1 &
    pid=$!

    window=""
    for _ in $(seq 1 100); do
        window="$(find_window)"
        [[ -n "$window" ]] && break
        kill -0 "$pid" 2>/dev/null || fail "the app ended before it showed a window: $(cat "$home/out.log")"
        sleep 0.2
    done
    [[ -n "$window" ]] || { kill -KILL "$pid"; fail "no window called Quillstone within 20 s"; }
    read -r id width height <<<"$window"
    echo "$way: window $id, ${width}x${height}"
    # The editor is 980 x 430; the window holds it below its title bar.
    (( width >= 980 && height >= 430 )) || { kill -KILL "$pid"; fail "window ${width}x${height} is smaller than the editor"; }

    case "$way" in
        SIG*) kill "-${way#SIG}" "$pid" ;;
        # The window draws its own title bar, 26 pixels high inside a 1-pixel border, with the
        # close button rightmost.
        close) "$click_window" Quillstone $((width - 16)) 14 || { kill -KILL "$pid"; fail "could not click the window"; } ;;
    esac
    status=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            break
        fi
        sleep 0.1
    done
    [[ -n "$status" ]] || { kill -KILL "$pid"; fail "still running 10 s after $way"; }
    [[ "$status" == 0 ]] || fail "exit status $status after $way: $(cat "$home/out.log")"
    grep -q 'name="filterState"' "$home/.config/Quillstone.settings" 2>/dev/null \
        || fail "no plug-in state saved in ~/.config/Quillstone.settings after $way"
    [[ -z "$(find_window)" ]] || fail "the window is still there after $way"
done
echo "standalone: quits cleanly on SIGTERM, on SIGINT and from its close button"
