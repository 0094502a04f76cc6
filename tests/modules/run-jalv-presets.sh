#!/usr/bin/env bash
# run-jalv-presets.sh LV2_DIR URI TABLE HOST: Debian's jalv, in its console form, on a JACK server
# of its own (dummy backend, no sound card) lists the plug-in's presets: every preset of the table
# (TABLE, "GROUP | NAME | ...") must be there as "GROUP: NAME". Then a click track plays through
# it, recorded before and after jalv loads "Special: telephone"; the preset must change the level
# by more than 3 dB (HOST is quillstone-host, whose 'analyse' measures the recordings).
set -uo pipefail

lv2_dir="$(cd "$1" && pwd)"
uri="$2"
table="$3"
host="$4"

fail() { echo "FAIL: $*"; exit 1; }
for program in jalv stdbuf jackd jack_wait jack_lsp jack_connect jack_metro jack_rec; do
    command -v "$program" >/dev/null || fail "$program is not installed (tools/install-deps.sh installs it)"
done

source "$(dirname "${BASH_SOURCE[0]}")/process-support.sh"

work="$(mktemp -d)"
jackd_pid="" jalv_pid="" metro_pid="" feeder_pid=""
cleanup() {
    stop_processes "$feeder_pid" "$metro_pid" "$jalv_pid" "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_jack_server "quillstone-jalv-presets-$$" "$work/jackd.log" \
    || fail "the JACK server did not start: $(cat "$work/jackd.log")"
use_private_home "$work" "$lv2_dir"
unset DISPLAY

# jalv reads its commands from standard input: a pipe this script writes into.
mkfifo "$work/commands"
sleep infinity >"$work/commands" &
feeder_pid=$!
# Its output goes to a file: line-buffered, so that each answer shows as soon as it is printed.
stdbuf -oL jalv -n quillstone "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 4>"$work/commands"
command_to_jalv() { echo "$1" >&4; }

ports_up() { [[ $(jack_lsp quillstone: 2>/dev/null | grep -c .) -ge 4 ]]; }
wait_until 60 ports_up || fail "jalv showed no ports within 60 s: $(cat "$work/jalv.log")"
# jack_lsp prints each port's properties and type on the lines after its name.
mapfile -t lines < <(jack_lsp -p -t quillstone:)
inputs=() outputs=()
for ((i = 0; i < ${#lines[@]}; i++)); do
    line="${lines[$i]}"
    [[ "$line" == quillstone:* ]] || continue
    properties="${lines[$((i + 1))]:-} ${lines[$((i + 2))]:-}"
    [[ "$properties" == *audio* ]] || continue
    if [[ "$properties" == *input* ]]; then inputs+=("$line"); elif [[ "$properties" == *output* ]]; then outputs+=("$line"); fi
done
((${#inputs[@]} == 2 && ${#outputs[@]} == 2)) || fail "expected 2 audio inputs and outputs, found: ${inputs[*]} / ${outputs[*]}"

# ---- the listing ----------------------------------------------------------------------------------
mapfile -t labels < <(grep -vE '^[[:space:]]*(#|$)' "$table" \
    | awk -F'|' '{ gsub(/^ +| +$/, "", $1); gsub(/^ +| +$/, "", $2); print $1 ": " $2 }')
((${#labels[@]} > 0)) || fail "no presets in $table"
unlisted() {
    local label
    for label in "${labels[@]}"; do
        grep -qF "$label" "$work/jalv.log" || echo "$label"
    done
}
all_listed() { [[ -z "$(unlisted)" ]]; }
command_to_jalv presets
wait_until 30 all_listed || fail "jalv does not list: $(unlisted | paste -sd ';'); it printed: $(cat "$work/jalv.log")"
count=${#labels[@]}
echo "jalv lists all $count factory presets"

# ---- the sound, before and after a preset ------------------------------------------------------
jack_metro -n clicks -b 240 -f 150 -D 60 -A 0.5 >"$work/metro.log" 2>&1 &
metro_pid=$!
metro_up() { jack_lsp clicks: 2>/dev/null | grep -q .; }
wait_until 30 metro_up || fail "jack_metro did not start: $(cat "$work/metro.log")"
click_port="$(jack_lsp clicks: | head -n 1)"
for input in "${inputs[@]}"; do
    jack_connect "$click_port" "$input" || fail "cannot connect $click_port to $input"
done

record() {
    jack_rec -f "$work/$1.wav" -d 3 "${outputs[@]}" >"$work/rec.log" 2>&1 || fail "jack_rec failed: $(cat "$work/rec.log")"
    # The first second is left out: the preset reaches the plug-in at its next cycle, well within it.
    "$host" analyse "$work/$1.wav" --skip 1 | awk '$1 == "level" { print $3 }'
}
before="$(record before)"
telephone="$(grep -oE '[^[:space:]<>()]+/preset/special-telephone' "$work/jalv.log" | head -n 1)"
[[ -n "$telephone" ]] || fail "no URI for Special: telephone in jalv's listing"
command_to_jalv "preset $telephone"
after="$(record after)"
echo "click track through jalv: ${before} dB RMS with the default settings, ${after} dB RMS with Special: telephone"
awk -v a="$before" -v b="$after" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && b != "" && d > 3) }' \
    || fail "loading the preset did not change the sound by more than 3 dB"
command_to_jalv quit 2>/dev/null
echo "jalv: every preset listed by name, and loading one changes the sound"
