#!/usr/bin/env bash
# Installs what is missing, provides JUCE and configures build/release (Release, Ninja when
# present). The main job and the benchmarks build in it.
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
