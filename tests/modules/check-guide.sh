#!/usr/bin/env bash
# check-guide.sh SOURCE_DIR HOST BUNDLE PRESETS INLINE_PICTURE LV2_BUNDLE: the guide's pictures are all there and all made by the
# script that regenerates them. Runs tools/guide-pictures.sh --quick on the built module into a
# temporary folder, then checks that every picture docs/guide.md and the README show exists in
# docs/, that the script made each of them as a PNG, and that it made nothing that neither shows.
set -euo pipefail

source_dir="$1" host="$2" bundle="$3" presets="$4" inline_picture="$5" lv2_bundle="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bash "$source_dir/tools/guide-pictures.sh" --quick --out "$work" --host "$host" --bundle "$bundle" --presets "$presets" \
    --inline-picture "$inline_picture" --lv2-bundle "$lv2_bundle" >"$work/log" 2>&1 \
    || { cat "$work/log"; fail "tools/guide-pictures.sh failed"; }

# Pictures as Markdown names them, relative to docs/.
shown="$( { grep -oE '!\[[^]]*\]\([^)]+\.png\)' "$source_dir/docs/guide.md" | sed -E 's/.*\(([^)]+)\)/\1/'
            grep -oE '!\[[^]]*\]\(docs/[^)]+\.png\)' "$source_dir/README.md" | sed -E 's/.*\(docs\/([^)]+)\)/\1/'; } | sort -u)"
[[ $(wc -l <<<"$shown") -ge 10 ]] || fail "the guide and the README show only: $shown"

# The Windows panel's pictures need a Windows build: the Windows suite checks that the script makes
# them (windows.editor_guide_pictures); here they need only be in docs/.
for picture in $shown; do
    [[ -f "$source_dir/docs/$picture" ]] || fail "docs/$picture is shown but not in docs/"
    [[ "$picture" == guide/windows-*.png ]] && continue
    [[ -f "$work/$picture" ]] || fail "tools/guide-pictures.sh does not make $picture"
    [[ "$(head -c 8 "$work/$picture" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] \
        || fail "$picture from tools/guide-pictures.sh is not a PNG"
done
made="$(cd "$work" && find . -name '*.png' | sed 's|^\./||' | sort)"
unshown="$(comm -13 <(echo "$shown") <(echo "$made"))"
[[ -z "$unshown" ]] || fail "tools/guide-pictures.sh makes pictures nothing shows: $unshown"
echo "guide: $(wc -l <<<"$shown") pictures shown, all in docs/ and all made by tools/guide-pictures.sh"
