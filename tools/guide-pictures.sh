#!/usr/bin/env bash
# Makes every picture of docs/guide.md and the README's two (the editor and the response) from a
# build, measured through the built VST3 module by our headless host: responses with 'response',
# the output stage's harmonics and noise with 'render' and 'analyse', several curves in one
# picture with 'plot'. The inline displays an LV2 host shows come from the built LV2 bundle,
# drawn by the plug-in itself (quillstone-inline-picture, a small lilv host of the tests).
#
#   tools/guide-pictures.sh [--quick] [--out DIR] [BUILD_DIR | --host HOST --bundle BUNDLE --presets DIR
#                                                  --inline-picture PROGRAM --lv2-bundle BUNDLE]
#                           [--windows WINDOWS_BUILD_DIR [--windows-only]]
#
#   BUILD_DIR  a configured and built release tree (default build/release), or the host program,
#              the VST3 bundle, the folder of the VST3 factory presets, the inline-picture program
#              and the LV2 bundle by their paths
#   --out DIR  where the pictures go: DIR/editor.png, DIR/response.png, DIR/guide/*.png
#              (default docs, the pictures the README and the guide show)
#   --quick    coarse measurements (a point per octave, few levels, short renders): every picture,
#              in a few seconds, for the test that keeps this script working
#   --windows WINDOWS_BUILD_DIR
#              also the Windows panel's two pictures, guide/windows-100.png and guide/windows-150.png,
#              from a configured and built Windows tree (as build/windows: its quillstone-host.exe
#              and VST3 bundle), under Wine: with no scale, and with the host's scale of 1.5, as
#              a DPI-aware host on a monitor at 150 % gives it, in the tree's Wine prefix at 96 DPI
#              (tests/windows/WinePrefixAtDpi.cmake, which the tree's tests share); --windows-only
#              makes those two alone (the Windows suite's check of them)
#
# The editor's picture needs an X display; without one it gets a virtual one (tools/virtual-display.sh).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=0
out_dir="$repo_root/docs"
build_dir="$repo_root/build/release"
host="" bundle="" presets="" inline_picture="" lv2_bundle=""
windows_dir="" windows_only=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --quick) quick=1 ;;
        --out) out_dir="$2"; shift ;;
        --host) host="$2"; shift ;;
        --bundle) bundle="$2"; shift ;;
        --presets) presets="$2"; shift ;;
        --inline-picture) inline_picture="$2"; shift ;;
        --lv2-bundle) lv2_bundle="$2"; shift ;;
        --windows) windows_dir="$2"; shift ;;
        --windows-only) windows_only=1 ;;
        -*) echo "guide-pictures: unknown option $1" >&2; exit 2 ;;
        *) build_dir="$1" ;;
    esac
    shift
done

[[ $windows_only -eq 0 || -n "$windows_dir" ]] || { echo "guide-pictures: --windows-only needs --windows DIR" >&2; exit 2; }

# ---- the Windows panel, under Wine: at 100 % and at 150 % ------------------------------------------
windows_pictures() {
    windows_dir="$(cd "$windows_dir" && pwd)" # Wine takes only an absolute prefix
    local windows_host="$windows_dir/tools/host/quillstone-host.exe"
    local windows_bundle="$windows_dir/processor/Quillstone_artefacts/Release/VST3/Quillstone.vst3"
    [[ -f "$windows_host" && -d "$windows_bundle" ]] \
        || { echo "guide-pictures: build the Windows tree first; no $windows_host or $windows_bundle" >&2; exit 1; }
    local case dpi percent scale_option prefix made
    # Both in the 96 DPI prefix, the 150 % one with the content scale a host at 150 % gives: our
    # host's framework hosting would multiply a DPI of 144 into its --scale where Wine tells it
    # the DPI (Wine 10).
    for case in "96 100" "96 150"; do
        read -r dpi percent <<<"$case"
        scale_option=()
        [[ $percent == 150 ]] && scale_option=(--scale 1.5)
        prefix="$windows_dir/tests/windows/wine-$dpi-dpi"
        made="$(cmake "-DEMULATOR=$repo_root/tools/wine.sh" "-DPREFIX=$prefix" "-DDPI=$dpi" \
                    -P "$repo_root/tests/windows/WinePrefixAtDpi.cmake" 2>&1)" || { echo "$made" >&2; exit 1; }
        bash "$repo_root/tools/virtual-display.sh" bash "$repo_root/tools/wine.sh" --prefix "$prefix" "$windows_host" \
            screenshot "$windows_bundle" --set highBoost=6 --set lowBoost=4 --set highBandwidth=3 "${scale_option[@]}" \
            --timeout 20000 --out "$out_dir/guide/windows-$percent.png" >/dev/null
        echo "guide-pictures: guide/windows-$percent.png"
    done
}
if [[ $windows_only -eq 1 ]]; then
    mkdir -p "$out_dir/guide"
    windows_pictures
    exit 0
fi

host="${host:-$build_dir/tools/host/quillstone-host}"
bundle="${bundle:-$build_dir/processor/Quillstone_artefacts/Release/VST3/Quillstone.vst3}"
presets="${presets:-$build_dir/presets/vst3}"
inline_picture="${inline_picture:-$build_dir/tests/lv2/quillstone-inline-picture}"
lv2_bundle="${lv2_bundle:-$build_dir/processor/Quillstone_artefacts/Release/LV2/Quillstone.lv2}"
[[ -x "$host" && -d "$bundle" && -d "$presets" && -x "$inline_picture" && -d "$lv2_bundle" ]] \
    || { echo "guide-pictures: build first; no $host, $bundle, $presets, $inline_picture or $lv2_bundle" >&2; exit 1; }
mkdir -p "$out_dir/guide"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=48000
if [[ $quick -eq 1 ]]; then
    points=1
    levels=(-24 -12 0)
    sine_seconds=0.3 sine_skip=0.2
    noise_seconds=0.5
else
    points=12
    levels=(-30 -28 -26 -24 -22 -20 -18 -16 -14 -12 -10 -8 -6 -4 -2 0)
    sine_seconds=1.5 sine_skip=1
    noise_seconds=8
fi

# measure "ID=VALUE ..." OPTIONS...: the response with those settings, written as OPTIONS say.
# "preset=NAME" among them loads the factory preset file NAME.vstpreset (spaces written as '_').
measure() {
    local settings="$1" set_options=() setting
    shift
    for setting in $settings; do
        if [[ "$setting" == preset=* ]]; then
            set_options+=(--preset "$presets/$(tr _ ' ' <<<"${setting#preset=}").vstpreset")
        else
            set_options+=(--set "$setting")
        fi
    done
    "$host" response "$bundle" --rate "$rate" --points-per-octave "$points" "${set_options[@]}" "$@" >/dev/null
}

# wait_all: waits for every job started in the background; fails if one of them failed.
wait_all() {
    local job status=0
    for job in $(jobs -p); do
        wait "$job" || status=1
    done
    return $status
}

# responses NAME TITLE [PLOT_OPTIONS...] -- "LABEL;ID=VALUE ID=VALUE ..." ...: one measured
# response per curve, drawn together into guide/NAME.png.
responses() {
    local name="$1" title="$2"
    shift 2
    local plot_options=()
    while [[ "$1" != "--" ]]; do
        plot_options+=("$1")
        shift
    done
    shift
    local table="$work/$name.csv" header="frequency_hz" index=0 curve
    # The curves are measured side by side, then joined in their order.
    for curve in "$@"; do
        measure "${curve#*;}" --csv "$work/$name.$index.csv" &
        index=$((index + 1))
    done
    wait_all
    index=0
    for curve in "$@"; do
        if [[ $index -eq 0 ]]; then
            tr -d "\r" <"$work/$name.$index.csv" | cut -d, -f1 >"$table"
        fi
        tr -d "\r" <"$work/$name.$index.csv" | cut -d, -f2 | paste -d, "$table" - >"$work/$name.joined"
        mv "$work/$name.joined" "$table"
        header+=",${curve%%;*}"
        index=$((index + 1))
    done
    { echo "$header"; tail -n +2 "$table"; } >"$work/$name.joined"
    mv "$work/$name.joined" "$table"
    "$host" plot "$table" --out "$out_dir/guide/$name.png" --title "$title" "${plot_options[@]}" >/dev/null
    echo "guide-pictures: guide/$name.png"
}

# ---- the low band --------------------------------------------------------------------------------
responses low-boost "Low boost 10 at each frequency" -- \
    "20 Hz;lowFrequency=20 lowBoost=10" "30 Hz;lowFrequency=30 lowBoost=10" \
    "60 Hz;lowFrequency=60 lowBoost=10" "100 Hz;lowFrequency=100 lowBoost=10"
responses low-boost-amounts "Low boost at 60 Hz" -- \
    "Boost 2.5;lowBoost=2.5" "Boost 5;lowBoost=5" "Boost 7.5;lowBoost=7.5" "Boost 10;lowBoost=10"
responses low-atten "Low attenuation 10 at each frequency" --legend bottom-right -- \
    "20 Hz;lowFrequency=20 lowAtten=10" "30 Hz;lowFrequency=30 lowAtten=10" \
    "60 Hz;lowFrequency=60 lowAtten=10" "100 Hz;lowFrequency=100 lowAtten=10"
responses low-boost-and-atten "Low boost and attenuation together at 60 Hz" -- \
    "Boost 10 alone;lowBoost=10" "Boost 10 / atten 5;lowBoost=10 lowAtten=5" \
    "Boost 10 / atten 10;lowBoost=10 lowAtten=10" "Boost 5 / atten 5;lowBoost=5 lowAtten=5" \
    "Boost 5 / atten 10;lowBoost=5 lowAtten=10"

# ---- the high band -------------------------------------------------------------------------------
high_boost_curves=()
for khz in 3 4 5 8 10 12 16; do
    high_boost_curves+=("$khz kHz;highBoostFrequency=$khz highBoost=10")
done
responses high-boost "High boost 10 at each frequency (bandwidth 5)" --legend top-left -- "${high_boost_curves[@]}"
responses high-boost-amounts "High boost at 8 kHz (bandwidth 5)" --legend top-left -- \
    "Boost 2.5;highBoost=2.5" "Boost 5;highBoost=5" "Boost 7.5;highBoost=7.5" "Boost 10;highBoost=10"
responses high-bandwidth "Bandwidth with high boost 10 at 8 kHz" --legend top-left -- \
    "Bandwidth 0;highBoost=10 highBandwidth=0" "Bandwidth 2.5;highBoost=10 highBandwidth=2.5" \
    "Bandwidth 5;highBoost=10 highBandwidth=5" "Bandwidth 7.5;highBoost=10 highBandwidth=7.5" \
    "Bandwidth 10;highBoost=10 highBandwidth=10"
responses high-atten "High attenuation 10 at each frequency" --legend bottom-left -- \
    "5 kHz;highAttenFrequency=5 highAtten=10" "10 kHz;highAttenFrequency=10 highAtten=10" \
    "20 kHz;highAttenFrequency=20 highAtten=10"
responses high-atten-amounts "High attenuation at 10 kHz" --legend bottom-left -- \
    "Atten 2.5;highAtten=2.5" "Atten 5;highAtten=5" "Atten 7.5;highAtten=7.5" "Atten 10;highAtten=10"

# ---- the switch and the trim ---------------------------------------------------------------------
every_band="lowFrequency=60 lowBoost=6 lowAtten=4 highBoostFrequency=8 highBoost=7 highBandwidth=4 highAttenFrequency=20 highAtten=3"
responses eq-in "EQ In with every band set" -- "EQ In on;$every_band" "EQ In off;$every_band eqIn=off"
responses output-trim "Output trim" -- \
    "+12 dB;outputGain=12" "+6 dB;outputGain=6" "0 dB;outputGain=0" "-6 dB;outputGain=-6" "-12 dB;outputGain=-12"

# ---- the factory presets, read from their VST3 files ---------------------------------------------
# preset_responses NAME TITLE [PLOT_OPTIONS...] -- "GROUP - NAME" ...: each preset's response.
preset_responses() {
    local name="$1" title="$2" curves=() before=() preset label
    shift 2
    while [[ "$1" != "--" ]]; do
        before+=("$1")
        shift
    done
    shift
    for preset in "$@"; do
        [[ -f "$presets/$preset.vstpreset" ]] || { echo "guide-pictures: no preset $presets/$preset.vstpreset" >&2; exit 1; }
        # A label holds no comma: the curves' table is comma-separated.
        label="${preset#* - }"
        curves+=("${label//, / + };preset=$(tr ' ' _ <<<"$preset")")
    done
    responses "$name" "$title" "${before[@]}" -- "${curves[@]}"
}
preset_responses presets-kick-snare "Presets: kick and snare" --legend bottom-right -- \
    "Kick - deep and tight" "Kick - beater click" "Snare - crack" "Snare - fat body"
preset_responses presets-bass-guitar "Presets: bass and guitar" --legend bottom-right -- \
    "Bass - body, less box" "Bass - deep and round" "Guitar - acoustic, less boom" "Guitar - electric bite"
preset_responses presets-vocal-piano "Presets: vocal and piano" --legend bottom-right -- \
    "Vocal - air" "Vocal - presence" "Vocal - warm and smooth" "Piano - bright and open" "Piano - warm felt"
preset_responses presets-buses "Presets: drum bus and mix bus" --legend bottom-right -- \
    "Drum bus - open top" "Drum bus - punch" "Mix bus - gentle smile" "Mix bus - tame the top"
preset_responses presets-special "Presets: special" --legend bottom-right -- \
    "Special - telephone" "Special - old radio with hiss" "Special - flat, amplifier only"

# ---- the inline display of three presets, as an LV2 host's mixer strip shows it ------------------
for preset in "Vocal: air" "Kick: deep and tight" "Special: telephone"; do
    name="inline-$(tr 'A-Z' 'a-z' <<<"$preset" | tr -cs 'a-z0-9' '-' | sed 's/-$//')"
    "$inline_picture" "$lv2_bundle" 240 120 "$out_dir/guide/$name.png" --preset "$preset"
    echo "guide-pictures: guide/$name.png"
done

# ---- the output stage: harmonics of a 100 Hz sine against its level ------------------------------
harmonics_table="$work/drive.csv"
echo "input_db,2nd harmonic,3rd harmonic,4th harmonic" >"$harmonics_table"
for level in "${levels[@]}"; do
    amplitude="$(awk -v db="$level" 'BEGIN { printf "%.6f", 10 ^ (db / 20) }')"
    "$host" render "$bundle" --rate "$rate" --signal sine:100 --amplitude "$amplitude" --seconds "$sine_seconds" \
        --channels 1 --out "$work/drive.wav" >/dev/null
    "$host" analyse "$work/drive.wav" --skip "$sine_skip" --fundamental 100 --harmonics 4 \
        | awk -v level="$level" '$1 == "harmonic" && $2 + 0 >= 2 { row = row "," $5 }
                                 END { print level row }' >>"$harmonics_table"
done
"$host" plot "$harmonics_table" --out "$out_dir/guide/drive.png" --linear-x --x-range "${levels[0]}:0" \
    --y-range -140:-40 --legend top-left --title "Harmonics of a 100 Hz sine against its level" \
    --x-label "Input level (dB relative to full scale)" --y-label "Harmonic relative to the sine (dB)" >/dev/null
echo "guide-pictures: guide/drive.png"

# ---- the analog noise: its spectrum with nothing at the input, at two trim settings -------------
noise_table="$work/noise.csv"
for trim in 0 12; do
    "$host" render "$bundle" --rate "$rate" --signal silence --seconds "$noise_seconds" --channels 1 \
        --set analogNoise=on --set outputGain="$trim" --out "$work/noise.wav" >/dev/null
    "$host" analyse "$work/noise.wav" --skip 0.1 --spectrum "$work/noise-$trim.csv" \
        | awk -v trim="$trim" '$1 == "level" { print "guide-pictures: analog noise with the trim at " trim " dB: " $3 " dB RMS" }'
done
cut -d, -f2 "$work/noise-12.csv" | paste -d, "$work/noise-0.csv" - \
    | sed "1s/.*/frequency_hz,Output trim 0 dB,Output trim +12 dB/" >"$noise_table"
"$host" plot "$noise_table" --out "$out_dir/guide/noise.png" --title "Analog noise, nothing at the input" \
    --y-range -160:-120 --legend bottom-right --y-label "Level in a 1 Hz band (dB relative to full scale)" >/dev/null
echo "guide-pictures: guide/noise.png"

# ---- the README's two: the whole response with every band set, and the editor --------------------
measure "$every_band" --png "$out_dir/response.png"
echo "guide-pictures: response.png"

display_runner=()
if [[ -z "${DISPLAY:-}" ]]; then
    display_runner=(bash "$repo_root/tools/virtual-display.sh")
fi
"${display_runner[@]}" "$host" screenshot "$bundle" --set highBoost=6 --set lowBoost=4 --set highBandwidth=3 \
    --out "$out_dir/editor.png" >/dev/null
echo "guide-pictures: editor.png"

# ---- the guide's panel on a high-resolution screen, at 1.5 and 2 ------------------------------------
# On a virtual screen of its own in any case: the X server gives no pixels of a window larger than
# its screen, and the screen this runs on may be smaller than the panel at 2 (1960 x 860).
for scale in 1.5 2; do
    bash "$repo_root/tools/virtual-display.sh" "$host" screenshot "$bundle" --set highBoost=6 --set lowBoost=4 \
        --set highBandwidth=3 --scale "$scale" --out "$out_dir/guide/panel-at-$scale.png" >/dev/null
    echo "guide-pictures: guide/panel-at-$scale.png"
done

if [[ -n "$windows_dir" ]]; then
    windows_pictures
fi
