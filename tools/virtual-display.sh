#!/usr/bin/env bash
# virtual-display.sh COMMAND [ARGS...]: runs COMMAND on a virtual X screen of its own (Xvfb,
# 3840 x 2160, 24-bit as JUCE needs; a 4K screen holds the editor whole at every scale up to 3, and
# the X server returns no pixels of a window that reaches past the screen) and exits with its
# status; the screen goes with it.
#
# The display number is the first from :99 up that a server can actually take. xvfb-run -a judges
# a number free by the lock files in this machine's /tmp, which a server started in another root
# (a chroot, a container, another user's private /tmp) does not share while it shares the
# abstract socket namespace: the second server on that number would fail to start. Starting the
# server is the only sure test, so each number is tried until one starts. Numbers below 99 are left
# alone: where DISPLAY is unset the X libraries look at :0, and tests that mean to run without a
# display must find nothing there.
set -uo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: tools/virtual-display.sh COMMAND [ARGS...]" >&2
    exit 2
fi
command -v Xvfb >/dev/null 2>&1 || { echo "virtual-display: Xvfb is missing (tools/install-deps.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_on NUMBER: starts a server on that display and waits until it is ready (it writes its
# number to the -displayfd pipe then) or has given up.
start_on() {
    : >"$work/ready"
    Xvfb ":$1" -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp -noreset 3>"$work/ready" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local waited=0
    while ((waited < 300)); do
        [[ -s "$work/ready" ]] && return 0
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            wait "$xvfb_pid" 2>/dev/null
            xvfb_pid=""
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    return 1
}

display=""
for ((number = 99; number < 400; number++)); do
    if start_on "$number"; then
        display=":$number"
        break
    fi
done
if [[ -z "$display" ]]; then
    echo "virtual-display: no X server would start on displays :99 to :399; the last said:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY="$display" "$@"
