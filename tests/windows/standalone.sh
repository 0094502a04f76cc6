#!/usr/bin/env bash
# standalone.sh APP WINE [PANEL_IN_WINDOW]: Quillstone.exe under Wine (WINE: the build's emulator,
# tools/wine.sh --prefix DIR), in a Wine prefix of its own with no sound card, on the X display.
#   - It starts without an audio device, shows its window and says there is no device; asked to
#     close from outside (taskkill, as Windows asks at the end of a session) it saves its settings
#     in the user's application-data folder and exits with status 0.
#   - A damaged settings file is moved aside beside itself, its bytes intact, and named on stderr;
#     the app starts with the default settings and saves fresh ones.
#   - All of it for a Windows user whose name is not ASCII ("Jürgen Ørsted": Wine names the user
#     and the profile folder after USER), so that the settings' path is not either.
#   - The whole window is drawn at the monitor's scale (Wine's LogPixels) or at the size chosen in
#     the settings: (980 + frame) s x (430 + frame) s, the frame measured at 96 DPI, to the pixel
#     the window's edges round to; with PANEL_IN_WINDOW (the Linux build's judge) the whole panel
#     is in it, drawn at that scale.
set -uo pipefail

app="$1"
wine_command="$2"
panel_in_window="${3:-}"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIPPED: no X display"
    exit 0
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../modules/x11-windows.sh"
source "$here/../modules/process-support.sh"
read -r -a wine <<<"${wine_command//;/ }"

work="$(mktemp -d)"
prefix="$work/prefix"
# Wine takes the name in the locale's encoding: UTF-8 whatever the machine's locale.
export USER="Jürgen Ørsted" USERNAME="Jürgen Ørsted" LOGNAME="Jürgen Ørsted" LC_ALL=C.UTF-8 LANG=C.UTF-8
pid=""
cleanup() {
    [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v wineserver >/dev/null || PATH="$PATH:/usr/lib/wine"

# The build's emulator names its own prefix: this test replaces it with one of its own.
emulator=("${wine[0]}" --prefix "$prefix")

set_dpi() {
    "${emulator[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
        fail "could not set Wine's LogPixels to $1"
    WINEPREFIX="$prefix" wineserver -w
}

# The profile folder's name is the user's.
settings_file() { echo "$(settings_folder)/Quillstone.settings"; }
settings_folder() { echo "$prefix/drive_c/users/$USER/AppData/Roaming/Quillstone"; }

# start WIDTH HEIGHT: starts the app and waits for its window at least that large.
start() {
    "${emulator[@]}" "$app" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
    window_or_fail Quillstone "$1" "$2" 60 "$pid" "$work/err.log" "Quillstone.exe"
}

# close: asks the app to close, as Windows does, and checks that it ends well and saved its state.
ask_to_close() { "${emulator[@]}" taskkill /im Quillstone.exe >/dev/null 2>&1; }
close() {
    ask_to_close || fail "taskkill could not reach the app"
    # On a busy machine the window can be listed before it takes messages, and the request is
    # lost: while the app runs on, it is asked again.
    wait_for_exit "$pid" 60 ask_to_close
    [[ -n "$exit_status" ]] || fail "still running 60 s after it was asked to close"
    [[ "$exit_status" == 0 ]] || fail "exit status $exit_status after it was asked to close: $(cat "$work/err.log")"
    pid=""
    WINEPREFIX="$prefix" wineserver -w
    grep -q 'name="filterState"' "$(settings_file)" 2>/dev/null || fail "no plug-in state saved in AppData\\Roaming\\Quillstone\\Quillstone.settings"
}

# settings MUTED CHOICE: writes the settings file (CHOICE "-" for none).
write_settings() {
    local folder
    folder="$(settings_folder)"
    mkdir -p "$folder"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        printf '  <VALUE name="shouldMuteInput" val="%s"/>\n' "$1"
        [[ "$2" == - ]] || printf '  <VALUE name="editorScale" val="%s"/>\n' "$2"
        printf '</PROPERTIES>\n'
    } >"$folder/Quillstone.settings"
}

"${emulator[@]}" cmd /c exit >/dev/null 2>&1 || fail "could not make a Wine prefix"
set_dpi 96

# The first start: no device, no settings, the input muted (its bar above the panel).
start 980 430
read -r id width height <<<"$window"
said_no_device() { grep -q 'no audio device could be opened' "$work/err.log"; }
wait_until 10 said_no_device || fail "it did not say that there is no audio device: $(cat "$work/err.log")"
echo "first start: window ${width}x${height}; it says: $(grep 'no audio device' "$work/err.log")"
close
echo "settings: $(settings_file | sed "s|^$prefix/drive_c|C:|")"
grep -E 'filterState|shouldMuteInput' "$(settings_file)" | cut -c1-100

# A damaged settings file is kept aside.
head -c 4096 /dev/urandom >"$work/damaged"
cp "$work/damaged" "$(settings_file)"
start 980 430
aside="$(find "$(settings_folder)" -name 'Quillstone.settings.damaged-*' | head -n 1)"
[[ -n "$aside" ]] || fail "the damaged settings file was not moved aside: $(ls "$(settings_folder)")"
cmp -s "$aside" "$work/damaged" || fail "the file moved aside does not hold the damaged file's bytes"
grep -q "cannot use the settings file" "$work/err.log" || fail "stderr does not name the damaged file: $(cat "$work/err.log")"
echo "damaged settings: $(grep 'cannot use the settings file' "$work/err.log")"
close
echo "folder after: $(cd "$(settings_folder)" && ls | tr '\n' ' ')"

# The scale: the frame at 96 DPI first (the input unmuted), then each case.
frame_width="" frame_height=""
printf '%-30s %-6s %s\n' "case" "scale" "window"
# run_case NAME DPI CHOICE SCALE
run_case() {
    local name="$1" dpi="$2" choice="$3" scale="$4"
    set_dpi "$dpi"
    write_settings 0 "$choice"
    local expected_width=980 expected_height=430
    if [[ -n "$frame_width" ]]; then
        read -r expected_width expected_height < <(awk -v s="$scale" -v w="$frame_width" -v h="$frame_height" \
            'BEGIN { printf "%.2f %.2f\n", (980 + w) * s, (430 + h) * s }')
    fi
    start 100 100
    # The window may first show at the monitor's scale and take the chosen one a moment later:
    # only the size it settles at within the deadline counts.
    local id width height
    at_expected_size() {
        local size
        read -r id size < <(find_window Quillstone)
        width="${size%x*}" height="${size#*x}"
        [[ -n "$width" && -n "$height" ]] || return 1
        [[ -z "$frame_width" ]] && { ((width >= 980 && height >= 430)); return; }
        awk -v a="$width" -v b="$expected_width" -v c="$height" -v d="$expected_height" \
            'BEGIN { exit !(a - b < 1 && b - a < 1 && c - d < 1 && d - c < 1) }'
    }
    wait_until 40 at_expected_size || true
    if [[ -z "$frame_width" ]]; then
        frame_width=$((width - 980)) frame_height=$((height - 430))
        expected_width=$width expected_height=$height
    fi
    printf '%-30s %-6s %s x %s\n' "$name" "$scale" "$width" "$height"
    awk -v a="$width" -v b="$expected_width" -v c="$height" -v d="$expected_height" \
        'BEGIN { exit !(a - b < 1 && b - a < 1 && c - d < 1 && d - c < 1) }' ||
        fail "$name: the window is ${width}x${height}, not ${expected_width}x${expected_height} to the pixel"
    if [[ -n "$panel_in_window" ]]; then
        local panel_width panel_height
        read -r panel_width panel_height < <(awk -v s="$scale" 'BEGIN { printf "%d %d\n", 980 * s + 0.5, 430 * s + 0.5 }')
        panel_passes() { "$panel_in_window" check "$id" "$scale" "$panel_width" "$panel_height" >"$work/check.log"; }
        wait_until 10 panel_passes || fail "$name: $(cat "$work/check.log")"
    fi
    close
}
run_case "96 DPI" 96 - 1
run_case "120 DPI" 120 - 1.25
run_case "144 DPI" 144 - 1.5
run_case "192 DPI" 192 - 2
run_case "chosen 150 % at 96 DPI" 96 1.5 1.5
run_case "chosen 100 % at 192 DPI" 192 1 1
echo "Quillstone.exe starts without a device, keeps a damaged settings file aside and draws its window at the monitor's or the chosen scale"
