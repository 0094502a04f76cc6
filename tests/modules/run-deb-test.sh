#!/usr/bin/env bash
# run-deb-test.sh BUILD_DIR LV2_TESTS HOST: builds the .debs from the build directory into a
# temporary folder, unpacks them there with dpkg-deb -x (nothing is installed into the system) and
# checks the packages: their control fields, their files, lintian's verdict, and that the VST3 and
# LV2 modules from them load and render the same samples.
set -euo pipefail

build_dir="$1"
lv2_tests="$2"
host="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
# The packages of the source package (debian/control), each under its own name.
packages=(quillstone_${version}_all quillstone-vst3_${version}_$arch quillstone-lv2_${version}_$arch
          quillstone-standalone_${version}_$arch quillstone-tools_${version}_$arch)
debs=()
for package in "${packages[@]}"; do
    debs+=("$work/packages/$package.deb")
    [[ -f "$work/packages/$package.deb" ]] || fail "no $package.deb; cpack made: $(ls "$work/packages")"
done
[[ "$(ls "$work"/packages/*.deb | wc -l)" -eq ${#packages[@]} ]] || fail "cpack made more packages: $(ls "$work/packages")"

for deb in "${debs[@]}"; do
    field() { dpkg-deb -f "$deb" "$1"; }
    name="$(basename "$deb" .deb)"
    [[ "$(field Package)" == "${name%%_*}" ]] || fail "$name: package name $(field Package)"
    [[ "$(field Version)" == "$version" ]] || fail "$name: version $(field Version)"
    [[ "$(field Maintainer)" == "Kalyt <support@kalyt.example>" ]] || fail "$name: maintainer $(field Maintainer)"
    [[ "$(field Homepage)" == "https://kalyt.example" ]] || fail "$name: homepage $(field Homepage)"
    if [[ "$name" == quillstone_* ]]; then
        [[ "$(field Architecture)" == all ]] || fail "$name: architecture $(field Architecture)"
        continue
    fi
    # Each takes over its files from 0.2.0's single package, which held them all.
    for relation in Breaks Replaces; do
        [[ "$(field "$relation")" == "quillstone (<< 0.3.0~)" ]] || fail "$name: $relation is '$(field "$relation")'"
    done
    # dpkg-shlibdeps found what the modules and programs link.
    for library in libc6 libstdc++6 libfreetype6; do
        field Depends | grep -q "$library" || fail "$name: Depends lacks $library: $(field Depends)"
    done
done
dpkg-deb -f "$work/packages/quillstone-standalone_${version}_$arch.deb" Depends | grep -q libasound2 ||
    fail "the standalone package does not depend on ALSA's library"

root="$work/root"
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$root"
done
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
lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian finds errors or warnings in the packages"; }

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
echo "deb: the ${#debs[@]} packages of $version unpack, load and play"
