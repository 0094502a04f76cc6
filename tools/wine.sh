#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own:
#
#   tools/wine.sh [--prefix DIR] PROGRAM.exe [ARGS...]
#
# The prefix (DIR, or WINEPREFIX, or build/wine) is made on first use, without a display and
# without asking anything; several programs starting at once make it once. Wine says nothing of
# its own (WINEDEBUG=-all) unless WINEDEBUG is set. The program's exit status is this script's.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${WINEPREFIX:-$repo_root/build/wine}"
if [[ "${1:-}" == --prefix ]]; then
    [[ $# -ge 2 ]] || { echo "wine.sh: --prefix needs a folder" >&2; exit 2; }
    prefix="$2"
    shift 2
fi
[[ $# -ge 1 ]] || { echo "usage: tools/wine.sh [--prefix DIR] PROGRAM.exe [ARGS...]" >&2; exit 2; }

# Debian 12 keeps the 64-bit loader out of PATH; Debian 13's wine runs 64-bit programs itself.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
        wine="$candidate"
        break
    fi
done
[[ -n "$wine" ]] || { echo "wine.sh: no Wine: run tools/install-deps.sh --windows" >&2; exit 127; }

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No dialog about missing Mono or Gecko, and no menu entries or file associations on this machine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

mkdir -p "$(dirname "$prefix")"
if [[ ! -f "$prefix/.quillstone-ready" ]]; then
    (
        flock 9
        if [[ ! -f "$prefix/.quillstone-ready" ]]; then
            rm -rf "$prefix"
            mkdir -p "$prefix"
            DISPLAY= "$wine" wineboot --init >/dev/null 2>&1 || true
            wineserver="$(dirname "$wine")/wineserver"
            [[ -x "$wineserver" ]] || wineserver="$(command -v wineserver || true)"
            [[ -n "$wineserver" ]] && "$wineserver" --wait || true
            [[ -f "$prefix/system.reg" ]] || { echo "wine.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
            touch "$prefix/.quillstone-ready"
        fi
    ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
