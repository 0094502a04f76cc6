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
mirror="${FRESH_MACHINE_MIRROR:-http://deb.debian.org/debian}"
work_parent="${FRESH_MACHINE_WORK:-/var/tmp}"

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

[[ "$(id -u)" -eq 0 ]] || die "needs root (debootstrap, mount and chroot): run it with sudo"
command -v git >/dev/null 2>&1 || die "git is missing: run tools/install-deps.sh"
commit="$(git -C "$repo_root" rev-parse HEAD)"
if [[ -n "$(git -C "$repo_root" status --porcelain --untracked-files=no)" ]]; then
    log "warning: uncommitted changes are not part of the run; it tests commit ${commit:0:12}"
fi

if ! command -v debootstrap >/dev/null 2>&1; then
    log "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get -q update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
fi

mkdir -p "$cache" "$work_parent"
tarball="$cache/$release-minbase.tar.gz"
stamp="$(date -u +%Y%m%d-%H%M%S)"
log_file="$cache/$release-$stamp.log"
root="$(mktemp -d "$work_parent/quillstone-fresh-$release.XXXXXX")"
mounts=()

# Ends every process whose root is the chroot, takes the mounts away (last made first) and deletes
# the root file system.
tidy() {
    local status=$?
    trap - EXIT INT TERM HUP
    local pid pids=()
    for attempt in 1 2 3 4 5; do
        pids=()
        for pid in /proc/[0-9]*; do
            if [[ "$(readlink "$pid/root" 2>/dev/null)" == "$root" ]]; then
                pids+=("${pid#/proc/}")
            fi
        done
        [[ ${#pids[@]} -eq 0 ]] && break
        if [[ $attempt -lt 3 ]]; then kill -TERM "${pids[@]}" 2>/dev/null || true
        else kill -KILL "${pids[@]}" 2>/dev/null || true; fi
        sleep 1
    done
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
    done
    if grep -qF " $root/" /proc/self/mounts; then
        log "warning: mounts are left under $root; not deleting it"
    elif [[ $keep -eq 1 ]]; then
        log "the root file system is kept in $root"
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap tidy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mount_into() {
    local target="$root/$1"
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

seconds_since() { echo $(($(date +%s) - $1)); }
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# ---- the root file system ------------------------------------------------------------------------
start="$(date +%s)"
if [[ ! -s "$tarball" ]] || ! tar -tzf "$tarball" >/dev/null 2>&1; then
    log "debootstrap $release (minbase) from $mirror"
    scratch="$(mktemp -d "$work_parent/quillstone-debootstrap-$release.XXXXXX")"
    if ! debootstrap --variant=minbase "$release" "$scratch" "$mirror" >>"$log_file" 2>&1; then
        rm -rf --one-file-system "$scratch"
        die "debootstrap failed; see $log_file"
    fi
    # What an installed system has besides the release: its updates and security archives.
    security="$(dirname "$mirror")/debian-security"
    cat >"$scratch/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
    rm -rf "$scratch"/var/cache/apt/archives/*.deb "$scratch"/var/lib/apt/lists/*
    tar -C "$scratch" -czf "$tarball.partial" .
    mv "$tarball.partial" "$tarball"
    rm -rf --one-file-system "$scratch"
fi
tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_into proc -t proc proc
mount_into sys -t sysfs sysfs
# The bind mounts receive the host's mounts but never send theirs back (/dev/shm stays the host's).
mount_into dev --bind /dev
mount --make-rslave "$root/dev"
mount_into dev/pts --bind /dev/pts
mount --make-rslave "$root/dev/pts"
mount_into dev/shm -t tmpfs -o mode=1777 tmpfs
mount_into tmp -t tmpfs -o mode=1777 tmpfs

git clone -q --no-local "$repo_root" "$root/root/quillstone"
git -C "$root/root/quillstone" checkout -q --detach "$commit"
prepared="$(seconds_since "$start")"

# ---- the README's two commands --------------------------------------------------------------------
in_chroot() {
    env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        chroot "$root" /bin/bash -c "cd /root/quillstone && $1" </dev/null >>"$log_file" 2>&1
}

result="PASS"
step_start="$(date +%s)"
log "$release: ./tools/build.sh (log: $log_file)"
if in_chroot ./tools/build.sh; then
    build_time="$(minutes "$(seconds_since "$step_start")")"
    step_start="$(date +%s)"
    log "$release: ./tools/test.sh"
    if in_chroot ./tools/test.sh; then
        test_time="$(minutes "$(seconds_since "$step_start")")"
    else
        test_time="$(minutes "$(seconds_since "$step_start")")"
        result="FAIL (./tools/test.sh)"
    fi
else
    build_time="$(minutes "$(seconds_since "$step_start")")"
    test_time="not run"
    result="FAIL (./tools/build.sh)"
fi

echo "fresh-machine: $release ${commit:0:12} $result; set-up $(minutes "$prepared"), build.sh $build_time," \
     "test.sh $test_time, in all $(minutes "$(seconds_since "$start")"); log $log_file"
[[ "$result" == PASS ]]
