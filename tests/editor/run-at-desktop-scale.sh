#!/usr/bin/env bash
# run-at-desktop-scale.sh DPI SCALE TESTS [GTEST_FILTER]: runs the editor tests TESTS on a virtual
# display of their own (tools/virtual-display.sh) whose resource database says Xft.dpi: DPI, as a
# desktop at that scale sets it, so that every editor they open is at SCALE; the test
# EditorScale.TheEditorsOfThisRunAreAtTheDesktopsScale checks that it was.
set -euo pipefail
dpi="$1" scale="$2" tests="$3" filter="${4:-*}"
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec bash "$repo_root/tools/virtual-display.sh" bash -c '
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf "Xft.dpi:\t%s\n" "$1")" || exit 1
    QUILLSTONE_TEST_DESKTOP_SCALE="$2" exec "$3" --gtest_filter="$4:EditorScale.TheEditorsOfThisRunAreAtTheDesktopsScale"
' run-at-desktop-scale "$dpi" "$scale" "$tests" "$filter"
