#!/usr/bin/env bash
# idle-editor-cpu.sh APP [SECONDS] [SCALE...]: the CPU an open editor that nothing changes costs.
# Starts the standalone app APP (build/release/.../Standalone/quillstone) on a virtual display of
# its own (tools/virtual-display.sh) without a sound card, at each scale (its settings' editor size;
# 1 and 2 unless named), waits until its window shows, and reads the process's CPU time from
# /proc over SECONDS (30 unless given). Prints the CPU time and the share of one core of the whole
# process and of its message thread alone (the main thread, where the editor paints; the others
# are the processor's circuit worker and the framework's audio and device threads). A measurement
# to report, not a test: it passes or fails nothing.
set -euo pipefail

app="$(realpath "$1")"
seconds="${2:-30}"
shift $(($# >= 2 ? 2 : 1))
scales=("$@")
[[ ${#scales[@]} -gt 0 ]] || scales=(1 2)
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ -z "${DISPLAY:-}" ]]; then
    exec bash "$repo_root/tools/virtual-display.sh" bash "${BASH_SOURCE[0]}" "$app" "$seconds" "${scales[@]}"
fi

source "$repo_root/tests/modules/x11-windows.sh"
ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "$1"; }

printf '%-8s %-14s %22s %26s\n' "scale" "window" "process: CPU s, core" "message thread: CPU s, core"
for scale in "${scales[@]}"; do
    home="$(mktemp -d)"
    mkdir -p "$home/.config"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n  <VALUE name="editorScale" val="%s"/>\n</PROPERTIES>\n' \
        "$scale" >"$home/.config/Quillstone.settings"
    HOME="$home" ALSA_CONFIG_PATH=/dev/null "$app" >/dev/null 2>&1 &
    pid=$!
    width=$(awk -v s="$scale" 'BEGIN { printf "%d", 980 * s + 0.5 }')
    height=$(awk -v s="$scale" 'BEGIN { printf "%d", 430 * s + 0.5 }')
    window="$(wait_for_window Quillstone "$width" "$height" 30 "$pid")" || { echo "no window at scale $scale" >&2; kill "$pid"; exit 1; }
    read -r _ shown_width shown_height <<<"$window"
    # From the moment it shows: the first paint is part of starting, not of idling; what follows is.
    before="$(cpu_ticks "/proc/$pid/stat")" main_before="$(cpu_ticks "/proc/$pid/task/$pid/stat")"
    started=$SECONDS
    sleep "$seconds"
    after="$(cpu_ticks "/proc/$pid/stat")" main_after="$(cpu_ticks "/proc/$pid/task/$pid/stat")"
    elapsed=$((SECONDS - started))
    kill -TERM "$pid"
    wait "$pid" || true
    rm -rf "$home"
    awk -v s="$scale" -v w="${shown_width}x${shown_height}" -v t=$((after - before)) -v m=$((main_after - main_before)) \
        -v hz="$ticks_per_second" -v e="$elapsed" \
        'BEGIN { printf "%-8s %-14s %12.2f %7.2f %% %18.2f %7.2f %%\n", s, w, t / hz, 100 * t / hz / e, m / hz, 100 * m / hz / e }'
done
