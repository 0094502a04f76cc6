#!/usr/bin/env bash
# check-lv2-validate.sh BUNDLE: Debian's lv2_validate (sord_validate against the installed LV2
# vocabularies) judges the bundle's description. The only errors allowed are about the terms of
# the inline-display extension (http://harrisonconsoles.com/lv2/inlinedisplay), which publishes no
# vocabulary to validate against: its interface as extension data, and queue_draw and in_gui as
# optional features.
set -uo pipefail

bundle="$1"
command -v lv2_validate >/dev/null || { echo "FAIL: lv2_validate is not installed (tools/install-deps.sh installs lv2-dev)"; exit 1; }
command -v sord_validate >/dev/null || { echo "FAIL: sord_validate is not installed (tools/install-deps.sh installs sordi)"; exit 1; }

output="$(lv2_validate "$bundle"/*.ttl 2>&1)"
summary="$(grep -E '^Found [0-9]+ errors' <<<"$output")"
[[ -n "$summary" ]] || { echo "FAIL: lv2_validate printed no summary:"; echo "$output"; exit 1; }

# Each error is its line and the lines after it up to the next error (the triple it is about).
others="$(awk '
    /^(error|warning): / { if (block != "") print block; block = $0; next }
    /^Found [0-9]+ errors/ { if (block != "") print block; block = ""; next }
    block != "" { gsub(/^[ \t]+/, ""); if ($0 != "") block = block " | " $0 }
    END { if (block != "") print block }' <<<"$output" | grep -v 'http://harrisonconsoles.com/lv2/inlinedisplay#')"
allowed="$(grep -c '^error: ' <<<"$output")"
if [[ -n "$others" ]]; then
    echo "FAIL: lv2_validate finds faults in the description beyond the inline display's terms:"
    echo "$others"
    exit 1
fi
echo "lv2_validate: $summary; every one is about the inline display's terms ($allowed)"
