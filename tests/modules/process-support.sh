# process-support.sh: sourced by the tests that start programs. Waiting with a deadline, stopping
# what a test started, and a JACK server and a home of the test's own.

# wait_until SECONDS COMMAND...: runs the command until it succeeds, up to the deadline.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

process_ended() { ! kill -0 "$1" 2>/dev/null; }

# wait_for_exit PID SECONDS [COMMAND...]: waits until the process PID, a child of this shell, ends
# and sets exit_status to its status, or to nothing when it still runs at the deadline. COMMAND, if
# given, runs every 2 s meanwhile.
wait_for_exit() {
    local pid="$1" deadline=$((SECONDS + $2)) next=$((SECONDS + 2))
    shift 2
    exit_status=""
    until process_ended "$pid"; do
        ((SECONDS < deadline)) || return 0
        if (($# > 0 && SECONDS >= next)); then
            "$@" || true
            next=$((SECONDS + 2))
        fi
        sleep 0.1
    done
    wait "$pid"
    exit_status=$?
}

# stop_processes PID...: asks each process to stop, and kills it only when it still runs 10 s
# later. A JACK server or client ended by SIGKILL leaves its shared memory behind, and a server
# keeps its place in the machine's registry of servers, which has room for a few only.
stop_processes() {
    local pid
    for pid in "$@"; do
        [[ -n "$pid" ]] || continue
        kill -TERM "$pid" 2>/dev/null
        wait_until 10 process_ended "$pid"
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
}

# start_jack_server NAME LOG: starts a JACK server of the test's own, called NAME, on the dummy
# backend (no sound card) at 48 kHz and 256 frames, and waits until it runs. Sets jackd_pid, and
# the environment that sends the clients started later to it. Fails when it does not start.
start_jack_server() {
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$2" 2>&1 &
    jackd_pid=$!
    jack_wait --wait --timeout 30 >/dev/null 2>&1
}

# use_private_home WORK LV2_DIR: a home and a runtime folder of the test's own under WORK, and an
# LV2 search path that finds the bundles in LV2_DIR before the installed ones.
use_private_home() {
    export HOME="$1/home" XDG_RUNTIME_DIR="$1/run" LV2_PATH="$2:/usr/lib/lv2"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
