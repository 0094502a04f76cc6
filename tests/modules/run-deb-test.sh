#!/usr/bin/env bash
# run-deb-test.sh BUILD_DIR LV2_TESTS HOST: builds the .deb from the build directory into a
# temporary folder, unpacks it there with dpkg-deb -x (nothing is installed into the system) and
# checks the package: its control fields, its files, lintian's verdict, and that the VST3 and LV2
# modules from it load and render the same samples.
set -euo pipefail

build_dir="$1"
lv2_tests="$2"
host="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/packages/quillstone_0.2.0_amd64.deb"
[[ -f "$deb" ]] || fail "no $deb; cpack made: $(ls "$work/packages")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == quillstone ]] || fail "package name $(field Package)"
[[ "$(field Version)" == 0.2.0 ]] || fail "version $(field Version)"
[[ "$(field Maintainer)" == "Kalyt <support@kalyt.example>" ]] || fail "maintainer $(field Maintainer)"
[[ "$(field Homepage)" == "https://kalyt.example" ]] || fail "homepage $(field Homepage)"
# dpkg-shlibdeps found what the programs link.
for library in libc6 libstdc++6 libasound2 libfreetype6; do
    field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/lib/vst3/Quillstone.vst3/Contents/x86_64-linux/Quillstone.so \
            usr/lib/lv2/Quillstone.lv2/manifest.ttl usr/lib/lv2/Quillstone.lv2/Quillstone.so \
            usr/bin/quillstone usr/share/applications/quillstone.desktop \
            usr/share/icons/hicolor/scalable/apps/quillstone.svg \
            usr/share/doc/quillstone/copyright usr/share/doc/quillstone/changelog.gz \
            usr/bin/quillstone-host usr/share/man/man1/quillstone.1.gz usr/share/man/man1/quillstone-host.1.gz; do
    [[ -f "$root/$file" ]] || fail "the package has no /$file"
done
presets=("$root"/usr/share/vst3/presets/Kalyt/Quillstone/*.vstpreset)
[[ -f "${presets[0]}" ]] || fail "the package has no VST3 presets in /usr/share/vst3/presets/Kalyt/Quillstone/"
[[ -f "$root/usr/lib/lv2/Quillstone.lv2/presets.ttl" ]] || fail "the package's LV2 bundle has no presets.ttl"
echo "deb: ${#presets[@]} VST3 presets in /usr/share/vst3/presets/Kalyt/Quillstone/ and the LV2 presets in the bundle"
[[ -x "$root/usr/bin/quillstone" ]] || fail "/usr/bin/quillstone is not executable"
# The circuit program runs from the package and prints a netlist.
"$root/usr/bin/quillstone-circuit" netlist | grep -q '^V1 in 0 AC 1$' || fail "/usr/bin/quillstone-circuit prints no netlist"
grep -q "GNU AFFERO GENERAL PUBLIC LICENSE" "$root/usr/share/doc/quillstone/copyright" || fail "copyright without the licence"

# Debian's own judge of a package: no error and no warning (informational tags are allowed).
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian finds errors or warnings in the package"; }

# The VST3 from the package loads in our VST3 host...
"$host" info "$root/usr/lib/vst3/Quillstone.vst3" | grep -q '"Quillstone" by "Kalyt"' || fail "the packaged VST3 does not load"
# ...and the packaged LV2 renders the same samples as the packaged VST3, and keeps its state.
# The factory presets: every one in both formats, where hosts look for them (the LV2 test checks
# each preset of the table against its VST3 file, both from the package).
QUILLSTONE_TEST_LV2_BUNDLE="$root/usr/lib/lv2/Quillstone.lv2" \
QUILLSTONE_TEST_VST3_BUNDLE="$root/usr/lib/vst3/Quillstone.vst3" \
QUILLSTONE_TEST_VST3_PRESETS="$root/usr/share/vst3/presets/Kalyt/Quillstone" \
    "$lv2_tests" --gtest_brief=1 \
    --gtest_filter='Lv2Test.RendersTheSameSamplesAsTheVst3Module:Lv2Test.StateKeepsValuesAndSeedsAndRestoredInstancesPlayTheSameNoise:Lv2Test.FactoryPresetsApplyTheTablesValuesAndSoundAsTheVst3Presets' \
    || fail "the packaged modules fail"
echo "deb: $(basename "$deb") unpacks, loads and plays"
