#!/usr/bin/env bash
# run-standalone-scale.sh APP PANEL_IN_WINDOW: the standalone app on an X display whose resource
# database says Xft.dpi (as the desktops and xrdb set it), with and without a size chosen in its
# settings, and with GDK_SCALE: the whole window is drawn at the expected scale s, its own frame (the
# title bar, the border, the bar that says the input is muted; measured at 96 dots per inch, where
# the scale is 1) as well as the panel, so it must be (980 + frame) s wide and (430 + frame) s high,
# to the pixel that the window's edges round to; it must hold the whole panel, and the panel at 2
# must be drawn at that resolution. A damaged choice follows the desktop, and a choice is kept in
# the settings.
set -uo pipefail

app="$1"
panel_in_window="$2"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIPPED: no X display"
    exit 0
fi
command -v xprop >/dev/null || { echo "FAIL: xprop is not installed (x11-utils)"; exit 1; }
# The test sets the desktop's settings, which would change a real desktop's, and a real desktop's
# would change what it expects: it runs on a display of the tests' own.
desktop="$("$panel_in_window" desktop)"
if [[ -n "$desktop" ]]; then
    echo "SKIPPED: the display has $desktop of its own; run under tools/virtual-display.sh"
    exit 0
fi

work="$(mktemp -d)"
pid="" holder=""
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
    xprop -root -remove RESOURCE_MANAGER 2>/dev/null
    xprop -root -remove QUILLSTONE_TEST_HOLDER 2>/dev/null
    [[ -n "$holder" ]] && kill "$holder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# A server started without -noreset (xvfb-run's) resets when its last client goes, and forgets its
# root window's properties: a client stays connected while the script sets them.
xprop -root -spy >/dev/null 2>&1 &
holder=$!
wait_until_connected() { xprop -root -format QUILLSTONE_TEST_HOLDER 8s -set QUILLSTONE_TEST_HOLDER yes 2>/dev/null && xprop -root QUILLSTONE_TEST_HOLDER | grep -q yes; }
config="$work/home/.config"
settings="$config/Quillstone.settings"

fail() { echo "FAIL: $*"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/x11-windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/process-support.sh"
wait_until 10 wait_until_connected || fail "the X display keeps no root window property"

frame_width="" frame_height=""
# The X server gives no pixels of a window that reaches past its screen: a case whose window
# cannot fit is left out, and says so (tools/virtual-display.sh makes a 3840 x 2160 screen).
screen_width="$(xwininfo -root | awk '/^ *Width:/ { print $2 }')"
screen_height="$(xwininfo -root | awk '/^ *Height:/ { print $2 }')"
printf '%-34s %-8s %s\n' "case" "scale" "window (panel + frame)"

# The framework's standalone window shows a bar above the editor while the audio input is muted
# (the first start's default, against feedback); the cases unmute it, but for the last. The bar is
# 30 pixels high at 1, and s times that at s.
muted_bar=30

# run_case NAME DPI CHOICE GDK_SCALE SCALE WIDTH HEIGHT [muted]: DPI "-" for no Xft.dpi, CHOICE "-"
# for no choice in the settings, GDK_SCALE "-" for none; the panel must be WIDTH x HEIGHT, drawn
# at SCALE.
run_case() {
    local name="$1" dpi="$2" choice="$3" gdk_scale="$4" scale="$5" width="$6" height="$7" muted="${8:-}"
    if ((width + 16 > screen_width || height + 96 > screen_height)); then
        printf '%-34s %-8s left out: the screen is %s x %s\n' "$name" "$scale" "$screen_width" "$screen_height"
        return 0
    fi
    if [[ "$dpi" == - ]]; then
        xprop -root -remove RESOURCE_MANAGER 2>/dev/null
    else
        xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xcursor.size:\t24\nXft.dpi:\t%s\n' "$dpi")"
    fi
    rm -rf "$config"
    mkdir -p "$config"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        [[ -n "$muted" ]] || printf '  <VALUE name="shouldMuteInput" val="0"/>\n'
        [[ "$choice" == - ]] || printf '  <VALUE name="editorScale" val="%s"/>\n' "$choice"
        printf '</PROPERTIES>\n'
    } >"$settings"
    local bar=0
    [[ -n "$muted" ]] && bar=$muted_bar
    local environment=(HOME="$work/home" ALSA_CONFIG_PATH=/dev/null)
    [[ "$gdk_scale" != - ]] && environment+=(GDK_SCALE="$gdk_scale")

    env "${environment[@]}" "$app" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
    # The window may first appear at the panel's plain size and grow once the scale is applied:
    # the first case (scale 1) measures the frame, the others wait for the whole expected size
    # (less the pixel its edges may round down by).
    local expected_width expected_height
    if [[ -z "$frame_width" ]]; then
        expected_width=$width expected_height=$((height + bar))
    else
        read -r expected_width expected_height < <(awk -v s="$scale" -v w="$frame_width" -v h="$frame_height" -v b="$bar" \
            'BEGIN { printf "%.2f %.2f\n", (980 + w) * s, (430 + h + b) * s }')
    fi
    local window
    window_or_fail Quillstone "$(awk -v v="$expected_width" 'BEGIN { printf "%d", v - 1 }')" \
        "$(awk -v v="$expected_height" 'BEGIN { printf "%d", v - 1 }')" 30 "$pid" "$work/err.log" "$name: the app"
    local id shown_width shown_height
    read -r id shown_width shown_height <<<"$window"
    if [[ -z "$frame_width" ]]; then
        frame_width=$((shown_width - width)) frame_height=$((shown_height - height - bar))
        expected_width=$shown_width expected_height=$shown_height
    fi
    printf '%-34s %-8s %s x %s (panel %s x %s; at 1 the frame is %s x %s)\n' "$name" "$scale" "$shown_width" "$shown_height" \
        "$width" "$height" "$frame_width" "$((frame_height + bar))"
    awk -v a="$shown_width" -v b="$expected_width" -v c="$shown_height" -v d="$expected_height" \
        'BEGIN { exit !(a - b < 1 && b - a < 1 && c - d < 1 && d - c < 1) }' ||
        fail "$name: the window is ${shown_width}x${shown_height}, not ${expected_width}x${expected_height} to the pixel"
    # Until it has painted at its new size, the window may show parts of the old picture.
    panel_passes() { "$panel_in_window" check "$id" "$scale" "$width" "$height" "$work/panel-$scale.ppm" >"$work/check.log"; }
    wait_until 10 panel_passes || fail "$name: $(cat "$work/check.log")"

    kill -TERM "$pid"
    wait_for_exit "$pid" 30
    [[ "$exit_status" == 0 ]] || fail "$name: exit status ${exit_status:-none} after SIGTERM: $(cat "$work/err.log")"
    pid=""
    if [[ "$choice" != - ]]; then
        grep -q "name=\"editorScale\" val=\"$choice\"" "$settings" || fail "$name: the choice was not kept in the settings"
    fi
}

run_case "Xft.dpi 96" 96 - - 1 980 430
run_case "Xft.dpi 120" 120 - - 1.25 1225 538
run_case "Xft.dpi 144" 144 - - 1.5 1470 645
run_case "Xft.dpi 168" 168 - - 1.75 1715 753
run_case "Xft.dpi 192" 192 - - 2 1960 860
run_case "chosen 125 % (Xft.dpi 192)" 192 1.25 - 1.25 1225 538
run_case "chosen 200 % (Xft.dpi 96)" 96 2 - 2 1960 860
run_case "chosen 100 % (Xft.dpi 144)" 144 1 - 1 980 430
run_case "follow the desktop (Xft.dpi 144)" 144 desktop - 1.5 1470 645
for damaged in 0 -1 NaN 1e9 large; do
    run_case "damaged choice $damaged (Xft.dpi 144)" 144 "$damaged" - 1.5 1470 645
done
run_case "GDK_SCALE 2, no Xft.dpi" - - 2 2 1960 860
run_case "GDK_SCALE 2 under Xft.dpi 120" 120 - 2 1.25 1225 538
run_case "input muted, Xft.dpi 144" 144 - - 1.5 1470 645 muted
run_case "input muted, Xft.dpi 192" 192 - - 2 1960 860 muted

if [[ -f "$work/panel-2.ppm" ]]; then
    "$panel_in_window" compare "$work/panel-1.ppm" "$work/panel-2.ppm" >"$work/compare.log" ||
        fail "the panel at 2 against the panel at 1: $(cat "$work/compare.log")"
    echo "panel at 2 against 1: $(cat "$work/compare.log")"
fi
echo "the standalone app's window follows Xft.dpi, GDK_SCALE and the chosen size"
