# Sourced by tools/fresh-machine.sh and tools/debian-package.sh: fresh, minimal Debian root file
# systems to run things in, as a new user's machine or one of Debian's build daemons has them.
#
#   debian_root_new RELEASE NAME   unpacks a fresh minbase root of RELEASE into a new folder under
#                                  $FRESH_MACHINE_WORK and mounts proc, sys, dev and a private /tmp
#                                  in it; sets debian_root to the folder. The release is
#                                  debootstrapped once and kept as a tarball in
#                                  .cache/fresh-machine/.
#   in_debian_root ROOT COMMAND    runs bash -c COMMAND as root in ROOT with a clean environment,
#                                  its output appended to $debian_root_log
#   debian_root_keep=1             keeps the root file systems at the end instead of deleting them
#
# Needs root (debootstrap, mount and chroot). Every process in a root and every mount is taken
# away when the sourcing script ends, also when it is interrupted; then the roots are deleted.
#
#   FRESH_MACHINE_MIRROR   the Debian archive to use (default http://deb.debian.org/debian)
#   FRESH_MACHINE_WORK     where the root file systems go (default /var/tmp)

debian_root_cache="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.cache/fresh-machine"
debian_root_mirror="${FRESH_MACHINE_MIRROR:-http://deb.debian.org/debian}"
debian_root_work="${FRESH_MACHINE_WORK:-/var/tmp}"
debian_root_keep=0
debian_root_log="${debian_root_log:-/dev/null}"
debian_roots=()
debian_root_mounts=()

debian_root_log_line() { echo "${debian_root_tool:-debian-root}: $*" >&2; }

if [[ "$(id -u)" -ne 0 ]]; then
    debian_root_log_line "error: needs root (debootstrap, mount and chroot): run it with sudo"
    exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    debian_root_log_line "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get -q update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
fi

# Ends every process whose root is one of ours, takes the mounts away (last made first) and deletes
# the root file systems.
debian_root_tidy() {
    local status=$?
    trap - EXIT INT TERM HUP
    local root pid pids attempt
    for root in "${debian_roots[@]}"; do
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
    done
    local i
    for ((i = ${#debian_root_mounts[@]} - 1; i >= 0; i--)); do
        umount "${debian_root_mounts[i]}" 2>/dev/null || umount -l "${debian_root_mounts[i]}" 2>/dev/null || true
    done
    for root in "${debian_roots[@]}"; do
        if grep -qF " $root/" /proc/self/mounts; then
            debian_root_log_line "warning: mounts are left under $root; not deleting it"
        elif [[ $debian_root_keep -eq 1 ]]; then
            debian_root_log_line "the root file system is kept in $root"
        else
            rm -rf --one-file-system "$root"
        fi
    done
    exit "$status"
}
trap debian_root_tidy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

debian_root_mount() {
    local target="$1/$2"
    shift 2
    [[ -e "$target" ]] || mkdir -p "$target"
    mount "$@" "$target"
    debian_root_mounts+=("$target")
}

# The release's minbase root as a tarball, made once.
debian_root_tarball() {
    local release="$1"
    local tarball="$debian_root_cache/$release-minbase.tar.gz"
    mkdir -p "$debian_root_cache" "$debian_root_work"
    if [[ ! -s "$tarball" ]] || ! tar -tzf "$tarball" >/dev/null 2>&1; then
        debian_root_log_line "debootstrap $release (minbase) from $debian_root_mirror"
        local scratch
        scratch="$(mktemp -d "$debian_root_work/quillstone-debootstrap-$release.XXXXXX")"
        if ! debootstrap --variant=minbase "$release" "$scratch" "$debian_root_mirror" >>"$debian_root_log" 2>&1; then
            rm -rf --one-file-system "$scratch"
            debian_root_log_line "error: debootstrap failed; see $debian_root_log"
            exit 1
        fi
        # What an installed system has besides the release: its updates and security archives.
        local security
        security="$(dirname "$debian_root_mirror")/debian-security"
        cat >"$scratch/etc/apt/sources.list" <<EOF
deb $debian_root_mirror $release main
deb $debian_root_mirror $release-updates main
deb $security $release-security main
EOF
        rm -rf "$scratch"/var/cache/apt/archives/*.deb "$scratch"/var/lib/apt/lists/*
        tar -C "$scratch" -czf "$tarball.partial" .
        mv "$tarball.partial" "$tarball"
        rm -rf --one-file-system "$scratch"
    fi
    echo "$tarball"
}

debian_root_new() {
    local release="$1" name="$2" tarball
    tarball="$(debian_root_tarball "$release")"
    debian_root="$(mktemp -d "$debian_root_work/quillstone-$name-$release.XXXXXX")"
    debian_roots+=("$debian_root")
    tar -C "$debian_root" -xzf "$tarball"
    # mktemp makes folders for their owner alone, and the tarball keeps the mode of debootstrap's:
    # as the root of a system, every user (apt's own among them) must enter it.
    chmod 755 "$debian_root"
    cp /etc/resolv.conf "$debian_root/etc/resolv.conf"

    debian_root_mount "$debian_root" proc -t proc proc
    debian_root_mount "$debian_root" sys -t sysfs sysfs
    # The bind mounts receive the host's mounts but never send theirs back (/dev/shm stays the host's).
    debian_root_mount "$debian_root" dev --bind /dev
    mount --make-rslave "$debian_root/dev"
    debian_root_mount "$debian_root" dev/pts --bind /dev/pts
    mount --make-rslave "$debian_root/dev/pts"
    debian_root_mount "$debian_root" dev/shm -t tmpfs -o mode=1777 tmpfs
    debian_root_mount "$debian_root" tmp -t tmpfs -o mode=1777 tmpfs
}

in_debian_root() {
    local root="$1"
    shift
    env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        chroot "$root" /bin/bash -c "$1" </dev/null >>"$debian_root_log" 2>&1
}

debian_root_seconds_since() { echo $(($(date +%s) - $1)); }
debian_root_minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
