#!/usr/bin/env bash
# Builds Quillstone from a fresh clone: installs the missing Debian packages, provides JUCE,
# configures build/release and builds everything in it.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

source tools/build-helpers.sh
prepare_machine
build_release
build_dir="$release_dir"

# ---- install the plug-ins where Linux hosts look for a user's own, then hear and measure the VST3
# ---- through our own host
host="$build_dir/tools/host/quillstone-host"
artefacts="$build_dir/processor/Quillstone_artefacts/Release"
install_plugin() {
    local bundle="$1" install_dir="$2"
    mkdir -p "$install_dir"
    rm -rf "${install_dir:?}/$(basename "$bundle")"
    cp -R "$bundle" "$install_dir/"
    echo "build: installed $install_dir/$(basename "$bundle")"
}
install_dir="${HOME}/.vst3"
install_plugin "$artefacts/VST3/Quillstone.vst3" "$install_dir"
install_plugin "$artefacts/LV2/Quillstone.lv2" "${HOME}/.lv2"
# The factory presets where VST3 hosts look for a user's presets of the plug-in (the LV2 ones are
# in the bundle). Hosts save the user's own presets there too: those are left as they are.
preset_dir="${HOME}/.vst3/presets/Kalyt/Quillstone"
mkdir -p "$preset_dir"
cp "$build_dir"/presets/vst3/*.vstpreset "$preset_dir/"
echo "build: installed the factory presets in $preset_dir"
echo "build: the standalone app is $artefacts/Standalone/quillstone;" \
     "cmake --install $build_dir installs everything under /usr/local, tools/package.sh makes a .deb"

demo_dir="$build_dir/demo"
mkdir -p "$demo_dir"
installed="$install_dir/Quillstone.vst3"
"$host" info "$installed"
# Four seconds of a sweep through a low shelf lift and a presence boost.
"$host" render "$installed" --signal sweep --seconds 4 --rate 48000 \
    --set lowFrequency=60 --set lowBoost=5 --set highBoostFrequency=8 --set highBoost=6 \
    --out "$demo_dir/quillstone-demo.wav"
# The response shown in the README: boost and attenuation together in both bands.
"$host" response "$installed" --rate 48000 \
    --set lowFrequency=60 --set lowBoost=6 --set lowAtten=4 \
    --set highBoostFrequency=8 --set highBoost=7 --set highBandwidth=4 \
    --set highAttenFrequency=20 --set highAtten=3 \
    --csv "$demo_dir/response.csv" --png "$demo_dir/response.png" > /dev/null

# A picture of the editor, opened through the VST3 interface in a real window (a virtual display
# when there is none).
display_runner=()
if [[ -z "${DISPLAY:-}" ]]; then
    display_runner=(bash "$repo_root/tools/virtual-display.sh")
fi
"${display_runner[@]}" "$host" screenshot "$installed" --set highBoost=6 --set lowBoost=4 \
    --set highBandwidth=3 --out "$demo_dir/editor.png"

echo "build: done; demo audio, response plot and editor picture in $demo_dir"
