#!/usr/bin/env bash
# Proves the README's quick start on a fresh, minimal Debian machine:
#
#   sudo tools/fresh-machine.sh [bookworm|trixie] [--keep]      default: the release this machine runs
#
# Builds a minimal root file system of that Debian release with debootstrap (variant minbase: no
# compiler, no git, no python3, no display; kept as a tarball in .cache/fresh-machine/ and unpacked
# anew for every run), clones the current commit into it, and runs the README's two commands there,
# as root, in a chroot with a clean environment. Prints one line with the result and the times; the
# whole output of both commands is kept in .cache/fresh-machine/<release>-<time>.log.
#
# Needs root (debootstrap, mount and chroot). Every mount and every process it made is taken away
# when it ends, also when it is interrupted; the root file system is deleted unless --keep is given.
# Uncommitted changes are not part of the run: it tests the commit.
#
#   FRESH_MACHINE_MIRROR   the Debian archive to use (default http://deb.debian.org/debian)
#   FRESH_MACHINE_WORK     where the root file system goes (default /var/tmp)
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$repo_root/.cache/fresh-machine"

log() { echo "fresh-machine: $*" >&2; }
die() { echo "fresh-machine: error: $*" >&2; exit 1; }

release=""
keep=0
for argument in "$@"; do
    case "$argument" in
        bookworm | trixie) release="$argument" ;;
        --keep) keep=1 ;;
        *) echo "usage: tools/fresh-machine.sh [bookworm|trixie] [--keep]" >&2; exit 2 ;;
    esac
done
if [[ -z "$release" ]]; then
    release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [[ "$release" =~ ^(bookworm|trixie)$ ]] || die "this machine runs '${release:-an unknown release}': name bookworm or trixie"
fi

command -v git >/dev/null 2>&1 || die "git is missing: run tools/install-deps.sh"
commit="$(git -C "$repo_root" rev-parse HEAD)"
if [[ -n "$(git -C "$repo_root" status --porcelain --untracked-files=no)" ]]; then
    log "warning: uncommitted changes are not part of the run; it tests commit ${commit:0:12}"
fi

stamp="$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$cache"
log_file="$cache/$release-$stamp.log"
debian_root_tool=fresh-machine
debian_root_log="$log_file"
source "$repo_root/tools/debian-root.sh"
debian_root_keep=$keep

# ---- the root file system ------------------------------------------------------------------------
start="$(date +%s)"
debian_root_new "$release" fresh
root="$debian_root"

git clone -q --no-local "$repo_root" "$root/root/quillstone"
git -C "$root/root/quillstone" checkout -q --detach "$commit"
prepared="$(debian_root_seconds_since "$start")"

# ---- the README's two commands --------------------------------------------------------------------
in_chroot() { in_debian_root "$root" "cd /root/quillstone && $1"; }

result="PASS"
step_start="$(date +%s)"
log "$release: ./tools/build.sh (log: $log_file)"
if in_chroot ./tools/build.sh; then
    build_time="$(debian_root_minutes "$(debian_root_seconds_since "$step_start")")"
    step_start="$(date +%s)"
    log "$release: ./tools/test.sh"
    if in_chroot ./tools/test.sh; then
        test_time="$(debian_root_minutes "$(debian_root_seconds_since "$step_start")")"
    else
        test_time="$(debian_root_minutes "$(debian_root_seconds_since "$step_start")")"
        result="FAIL (./tools/test.sh)"
    fi
else
    build_time="$(debian_root_minutes "$(debian_root_seconds_since "$step_start")")"
    test_time="not run"
    result="FAIL (./tools/build.sh)"
fi

echo "fresh-machine: $release ${commit:0:12} $result; set-up $(debian_root_minutes "$prepared"), build.sh $build_time," \
     "test.sh $test_time, in all $(debian_root_minutes "$(debian_root_seconds_since "$start")"); log $log_file"
[[ "$result" == PASS ]]
