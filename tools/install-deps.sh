#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillstone needs, on Debian 12 (bookworm)
# or Debian 13 (trixie), under the names of the release it runs on (tools/debian-release.sh).
# Idempotent: asks dpkg what is already there and calls apt-get only when something is missing.
# Extra package names given as arguments are installed too.
#
#   tools/install-deps.sh --arm64 [PACKAGES...]   also what the arm64 cross build needs: Debian's
#       aarch64-linux-gnu cross compiler, qemu-user to run its programs, and the arm64 libraries it
#       links, from Debian's multiarch (the arm64 architecture is added to dpkg when it is not there)
#   tools/install-deps.sh --windows [PACKAGES...] also what the Windows cross build needs: Debian's
#       MinGW-w64 cross compiler (posix threads), Wine to run what it builds, python3-pefile
#       to read the Windows module as Windows does, NSIS (makensis) for the Windows installer and
#       rsvg-convert for the standalone app's icon
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/debian-release.sh"
if [[ "$debian_release_known" != 1 ]]; then
    echo "install-deps: this is Debian release '${debian_release:-unknown}' (/etc/os-release), whose" \
         "package names these scripts do not know: Quillstone builds on Debian 12 (bookworm) and" \
         "Debian 13 (trixie). Set QUILLSTONE_DEBIAN_RELEASE=bookworm or trixie to try one of those lists." >&2
    exit 1
fi

arm64=0
windows=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --arm64) arm64=1 ;;
        --windows) windows=1 ;;
        *) break ;;
    esac
    shift
done

# The libraries the build links, as their -dev packages. The arm64 cross build links the same ones
# in their arm64 builds; the headers of architecture-independent packages (lv2-dev) serve both.
libraries=(
    # test and benchmark libraries
    libgtest-dev libgmock-dev libbenchmark-dev
    # JUCE on Linux: fonts, X11, ALSA
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev
    # the standalone app's JACK support (JUCE loads libjack when it runs; the header is enough)
    libjack-jackd2-dev
    # LV2: the test host's lilv
    liblilv-dev
    # Debian's JUCE sources leave out the bundled codecs and image libraries
    libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
)

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git ca-certificates
    # the compiler cache every build directory of ours compiles through (tools/build-helpers.sh)
    ccache
    "${libraries[@]}"
    # virtual display for tests that open windows
    xvfb xauth
    # LV2: the LV2 headers (with lv2_validate, which runs sordi's sord_validate), lv2info, the window
    # check of the standalone test
    lv2-dev sordi lilv-utils x11-utils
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
)

# Packages that only this release needs, or names only it has.
packages+=("${release_packages[@]}")

# Scripts that need more (the fuzzer's compiler) name the extra packages as arguments.
packages+=("$@")

if [[ $arm64 -eq 1 ]]; then
    packages+=(g++-aarch64-linux-gnu qemu-user "${libraries[@]/%/:arm64}")
fi
# The Windows headers, import libraries and zlib come from Debian 13 on every release
# (tools/provision-mingw.sh); the compiler and Wine are the release's own.
if [[ $windows -eq 1 ]]; then
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 python3-pefile nsis librsvg2-bin)
fi

# dpkg-deb unpacks JUCE (tools/provision-juce.sh); it ships with dpkg, so this is only a safety net.
if ! command -v dpkg-deb >/dev/null 2>&1; then
    packages+=(dpkg-dev)
fi

# A name without an architecture means this machine's own (or an architecture-independent package):
# with a foreign architecture added, dpkg also lists a library's arm64 instance under that name.
native_architecture="$(dpkg --print-architecture)"
missing=()
for package in "${packages[@]}"; do
    wanted="$native_architecture"
    [[ "$package" == *:* ]] && wanted="${package##*:}"
    if ! dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$package" 2>/dev/null |
            grep -qE "^installed ($wanted|all)\$"; then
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

if [[ $arm64 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "install-deps: adding the arm64 architecture to dpkg (multiarch)"
    "${as_root[@]}" dpkg --add-architecture arm64
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
