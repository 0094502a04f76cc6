#!/usr/bin/env bash
# A state saved on Windows plays on Linux and one saved on Linux plays on Windows, bit for bit:
#
#   state-both-ways.sh OUT_DIR WINDOWS_HOST WINDOWS_BUNDLE LINUX_HOST LINUX_BUNDLE [EMULATOR...]
#
# Each host saves a state with every band, selector and switch set and the analog noise on (so
# that its noise seeds are in it); each state is then loaded by both hosts into their own modules,
# which must report the same parameters and render the same bytes.
set -euo pipefail

out="$1" windows_host="$2" windows_bundle="$3" linux_host="$4" linux_bundle="$5"
shift 5
emulator=("$@")
rm -rf "$out"
mkdir -p "$out"

windows() { "${emulator[@]}" "$windows_host" "$@"; }
linux() { "$linux_host" "$@"; }

windows save-state "$windows_bundle" --out "$out/windows.state" \
    --set lowFrequency=#1 --set lowBoost=6.5 --set lowAtten=2 --set highBoostFrequency=#4 --set highBoost=7 \
    --set highBandwidth=3 --set highAttenFrequency=#0 --set highAtten=4 --set outputGain=-2.5 --set analogNoise=on >/dev/null
linux save-state "$linux_bundle" --out "$out/linux.state" \
    --set lowFrequency=#3 --set lowBoost=3 --set lowAtten=8 --set highBoostFrequency=#2 --set highBoost=9.5 \
    --set highBandwidth=8 --set highAttenFrequency=#2 --set highAtten=1 --set outputGain=3.25 --set analogNoise=on >/dev/null

failures=0
for saved in windows linux; do
    state="$out/$saved.state"
    # The parameters each host reports from the state; the line that names the file differs.
    windows load-state "$windows_bundle" "$state" | tr -d '\r' | grep -v -e "$state" -e 'Z:' >"$out/$saved-on-windows.txt"
    linux load-state "$linux_bundle" "$state" | grep -v -e "$state" >"$out/$saved-on-linux.txt"
    if ! diff -u "$out/$saved-on-linux.txt" "$out/$saved-on-windows.txt"; then
        echo "FAILED: the state saved on ${saved^} gives other parameters on the two systems"
        failures=$((failures + 1))
    fi
    for precision in single double; do
        flag=()
        [[ $precision == double ]] && flag=(--double)
        windows render "$windows_bundle" --state-in "$state" --signal noise --seconds 0.5 --rate 48000 "${flag[@]}" \
            --out "$out/$saved-$precision-windows.wav" >/dev/null
        linux render "$linux_bundle" --state-in "$state" --signal noise --seconds 0.5 --rate 48000 "${flag[@]}" \
            --out "$out/$saved-$precision-linux.wav" >/dev/null
        if cmp -s "$out/$saved-$precision-windows.wav" "$out/$saved-$precision-linux.wav"; then
            echo "state saved on ${saved^}, $precision precision: the same $(stat -c %s "$out/$saved-$precision-linux.wav") bytes on Windows and Linux"
        else
            echo "FAILED: state saved on ${saved^}, $precision precision: Windows and Linux render other bytes"
            failures=$((failures + 1))
        fi
    done
done
[[ $failures -eq 0 ]]
