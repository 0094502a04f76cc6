#!/usr/bin/env bash
# Builds Quillstone from a fresh clone: installs the missing Debian packages, provides JUCE,
# configures build/release and builds everything in it.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

bash tools/install-deps.sh
bash tools/provision-juce.sh

build_dir=build/release
configure_args=(-S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release)
# The generator can only be chosen when the build directory is new.
if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    configure_args+=(-G Ninja)
fi
cmake "${configure_args[@]}"
cmake --build "$build_dir" --parallel 2

# ---- after the build ---------------------------------------------------------------------------
# Installing the plug-in to ~/.vst3 and rendering the demo go here, once the plug-in exists.

echo "build: done ($build_dir)"
