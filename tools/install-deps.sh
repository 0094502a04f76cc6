#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillstone needs, on Debian 12 (bookworm)
# or Debian 13 (trixie), under the names of the release it runs on (tools/debian-release.sh).
# Idempotent: asks dpkg what is already there and calls apt-get only when something is missing.
# Extra package names given as arguments are installed too.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/debian-release.sh"
if [[ "$debian_release_known" != 1 ]]; then
    echo "install-deps: this is Debian release '${debian_release:-unknown}' (/etc/os-release), whose" \
         "package names these scripts do not know: Quillstone builds on Debian 12 (bookworm) and" \
         "Debian 13 (trixie). Set QUILLSTONE_DEBIAN_RELEASE=bookworm or trixie to try one of those lists." >&2
    exit 1
fi

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git ca-certificates
    # test and benchmark libraries
    libgtest-dev libgmock-dev libbenchmark-dev
    # virtual display for tests that open windows
    xvfb xauth
    # JUCE on Linux: fonts, X11, ALSA
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev
    # the standalone app's JACK support (JUCE loads libjack when it runs; the header is enough)
    libjack-jackd2-dev
    # LV2: the test host's lilv and the LV2 headers, lv2info, the window check of the standalone test
    liblilv-dev lv2-dev lilv-utils x11-utils
    # the circuit simulator that judges the compiled circuits through their netlists
    ngspice
    # a reference LV2 host for the editor tests, the JACK server it plays through (dummy backend), and
    # the Qt 5 X11 library suil needs to embed an X11 editor in jalv.qt5 (only recommended by suil)
    jalv jackd2 libqt5x11extras5
    # packaging: dpkg-shlibdeps (dpkg-dev), file for CPack's dependency scan
    dpkg-dev file
    # tools/provision-juce.sh applies the framework's mends with it (dpkg-dev brings it too)
    patch
    # Debian's checker of packages, the judge of the .deb
    lintian
    # Debian's JUCE sources leave out the bundled codecs and image libraries
    libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
)

# Packages that only this release needs, or names only it has.
packages+=("${release_packages[@]}")

# Scripts that need more (the fuzzer's compiler) name the extra packages as arguments.
packages+=("$@")

# dpkg-deb unpacks JUCE (tools/provision-juce.sh); it ships with dpkg, so this is only a safety net.
if ! command -v dpkg-deb >/dev/null 2>&1; then
    packages+=(dpkg-dev)
fi

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
    if [[ "$status" != "installed" ]]; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all ${#packages[@]} packages are installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"

if [[ "$(id -u)" -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
