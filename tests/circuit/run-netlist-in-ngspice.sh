#!/usr/bin/env bash
# run-netlist-in-ngspice.sh CIRCUIT [--set ID=VALUE ...]: quillstone-circuit's netlist for these
# settings at a 48 kHz engine rate goes to ngspice as it is printed. ngspice must read it without
# a complaint, and its AC magnitude at the pre-warped 1 kHz, after the output scale that the
# netlist's comment gives, must equal what 'quillstone-circuit response' prints for 1 kHz.
set -euo pipefail

circuit="$1"
shift
command -v ngspice >/dev/null 2>&1 || { echo "FAIL: ngspice is not installed (tools/install-deps.sh installs it)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$circuit" netlist "$@" >"$work/eq.cir"
cat "$work/eq.cir"

# As it is: ngspice reads the netlist alone (with no analysis in it, it ends with status 1).
ngspice -b "$work/eq.cir" >"$work/alone.log" 2>&1 || true
grep -q '^Circuit: quillstone passive equaliser' "$work/alone.log" || { cat "$work/alone.log"; fail "ngspice did not read the circuit"; }
if grep -qiE 'error|unknown|warning' "$work/alone.log"; then
    cat "$work/alone.log"
    fail "ngspice complains about the netlist"
fi

rate=48000
analog_hz="$(awk -v f=1000 -v fs="$rate" 'BEGIN { pi = atan2(0, -1); printf "%.17g", fs / pi * sin(pi * f / fs) / cos(pi * f / fs) }')"
cat >"$work/deck.cir" <<DECK
quillstone-circuit's netlist at one frequency
.control
set numdgt=17
source $work/eq.cir
ac lin 1 $analog_hz $analog_hz
wrdata $work/ac.dat vm(out)
.endc
.end
DECK
ngspice -b "$work/deck.cir" >"$work/deck.log" 2>&1 || true
[[ -s "$work/ac.dat" ]] || { cat "$work/deck.log"; fail "ngspice ran no analysis"; }

scale="$(sed -n 's/^\* the plug-in divides v(out) by \([^;]*\);.*/\1/p' "$work/eq.cir")"
[[ -n "$scale" ]] || fail "the netlist names no output scale"
spice_db="$(awk -v scale="$scale" 'NF >= 2 { printf "%.6f", 20 * log($2 / scale) / log(10); exit }' "$work/ac.dat")"
compiled_db="$("$circuit" response "$@" --freq 1000 | awk '{ print $2 }')"
echo "1 kHz: ngspice $spice_db dB, compiled $compiled_db dB"
awk -v a="$spice_db" -v b="$compiled_db" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.001) }' \
    || fail "ngspice and the compiled circuit differ by more than 0.001 dB at 1 kHz"
echo "ngspice reads the netlist as it is and agrees at 1 kHz"
