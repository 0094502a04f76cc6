# x11-windows.sh: sourced by the window tests. Finds a top-level window by its title and waits,
# with a deadline, until it is there at a given least size; the window may first appear small and
# be resized later by its program, so only the condition decides, never the first sight.

# The first top-level window with the given title, as "ID WIDTHxHEIGHT", or nothing.
find_window() {
    local title="$1"
    xwininfo -root -children 2>/dev/null \
        | sed -n "s/^ *\\(0x[0-9a-f]*\\) \"${title}\": .* \\([0-9]*\\)x\\([0-9]*\\)+.*/\\1 \\2x\\3/p" | head -n 1
}

# wait_for_window TITLE MIN_WIDTH MIN_HEIGHT SECONDS PID: waits until a window called TITLE is at
# least MIN_WIDTH x MIN_HEIGHT and prints "ID WIDTH HEIGHT". Returns 1 when the deadline passes
# (having printed what it saw last, if anything) and 2 when the process PID ends first.
wait_for_window() {
    local title="$1" min_width="$2" min_height="$3" seconds="$4" pid="$5"
    local deadline=$((SECONDS + seconds)) seen="" id size width height
    while ((SECONDS < deadline)); do
        seen="$(find_window "$title")"
        if [[ -n "$seen" ]]; then
            read -r id size <<<"$seen"
            width="${size%x*}" height="${size#*x}"
            if ((width >= min_width && height >= min_height)); then
                echo "$id $width $height"
                return 0
            fi
        fi
        kill -0 "$pid" 2>/dev/null || return 2
        sleep 0.2
    done
    [[ -n "$seen" ]] && echo "last seen: $seen"
    return 1
}

# window_or_fail TITLE MIN_WIDTH MIN_HEIGHT SECONDS PID LOG WHAT: wait_for_window, and the calling
# script's fail() when it does not come: WHAT (the program, as the message names it) ended first,
# with its exit status and LOG's text, or showed no such window in time (what was seen last; the
# process is killed). Sets window to "ID WIDTH HEIGHT".
window_or_fail() {
    local title="$1" min_width="$2" min_height="$3" seconds="$4" pid="$5" log="$6" what="$7" status
    window="$(wait_for_window "$title" "$min_width" "$min_height" "$seconds" "$pid")"
    case $? in
        0) ;;
        2) wait "$pid"; status=$?
           fail "$what ended (status $status) before it showed its window: $(cat "$log")" ;;
        *) kill -KILL "$pid" 2>/dev/null
           fail "$what showed no window called $title of at least ${min_width}x${min_height} within $seconds s (${window:-none seen})" ;;
    esac
}
