#!/usr/bin/env bash
# Builds the packages from a fresh clone: installs what is missing, provides JUCE, builds
# build/release and runs CPack there. Leaves, in build/release/packages,
#   quillstone_<version>_amd64.deb      install with: sudo apt install ./quillstone_<version>_amd64.deb
#   quillstone-<version>-Linux.tar.gz   the same files under usr/
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

source tools/build-helpers.sh
prepare_machine
build_release
build_dir="$release_dir"
cmake --build "$build_dir" --target package
echo "package: built"
ls -l "$build_dir"/packages/*.deb "$build_dir"/packages/*.tar.gz
