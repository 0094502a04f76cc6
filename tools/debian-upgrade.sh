#!/usr/bin/env bash
# Proves that every released version (0.2.0 and 0.3.0) upgrades to this version with apt on
# Debian 12 and 13, keeping what users saved:
#
#   sudo tools/debian-upgrade.sh [--keep]
#
# 1. Builds each version's packages, as each release had them, in fresh minbase roots:
#    - Debian 13: the source package (dpkg-buildpackage -b, without its tests) of the last commit
#      at 0.2.0, of the last commit at 0.3.0 and of this commit; in 0.2.0's build tree CPack also
#      makes 0.2.0's other shape, the single quillstone_0.2.0_<arch>.deb of tools/package.sh.
#    - Debian 12 (no JUCE 8 to build the source package against): tools/package.sh's way, the
#      build tree's CPack packages (of 0.2.0 the single package, of 0.3.0 and this version the
#      five).
#    They are kept in .cache/debian-upgrade/builds/, one folder per release and commit, and each
#    is built only once.
# 2. For each release and each version and shape it had there (Debian 12: 0.2.0's single package,
#    0.3.0's five packages; Debian 13: 0.2.0's single package, 0.2.0's and 0.3.0's source
#    packages), a fresh root installs the old packages with apt, saves states through the installed
#    plug-ins (VST3 states with quillstone-host, LV2 states through lilv, as a session keeps them;
#    the analog noise on, so that the seeds count) and renders them; installs this version's
#    packages over them with apt; renders the same states again with the new plug-ins and compares
#    the renders bit for bit; then purges every package of ours and lists what is left of ours in
#    the file system, against a list made before the old version came.
#
# Prints one line per release and starting version and shape; the whole log is in
# .cache/debian-upgrade/<time>/log, and beside it what each check saw (apt's output, the packages,
# the renders' hashes, what was left). Tests the current commit (uncommitted changes are not part
# of it). Needs root (debootstrap, mount, chroot).
#
#   DEBIAN_UPGRADE_JOBS     parallel build jobs; the processor count
#   DEBIAN_UPGRADE_COMMIT   the commit to upgrade to (HEAD)
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The last commit at each released version: what its users installed. first is 0.2.0, which came
# in two shapes (a single package and the source package's five); previous is 0.3.0.
first=16b9109
previous=ba85311
uri=https://kalyt.example/plugins/quillstone

log() { echo "debian-upgrade: $*" >&2; }
die() { echo "debian-upgrade: error: $*" >&2; exit 1; }

keep=0
for argument in "$@"; do
    case "$argument" in
        --keep) keep=1 ;;
        *) echo "usage: tools/debian-upgrade.sh [--keep]" >&2; exit 2 ;;
    esac
done
jobs="${DEBIAN_UPGRADE_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "DEBIAN_UPGRADE_JOBS must be a positive whole number"

command -v git >/dev/null 2>&1 || die "git is missing: run tools/install-deps.sh"
commit="$(git -C "$repo_root" rev-parse "${DEBIAN_UPGRADE_COMMIT:-HEAD}^{commit}")"
first="$(git -C "$repo_root" rev-parse "$first^{commit}")"
previous="$(git -C "$repo_root" rev-parse "$previous^{commit}")"
if [[ -z "${DEBIAN_UPGRADE_COMMIT:-}" && -n "$(git -C "$repo_root" status --porcelain --untracked-files=no)" ]]; then
    log "warning: uncommitted changes are not part of the run; it tests commit ${commit:0:12}"
fi
version_of() { git -C "$repo_root" show "$1:debian/changelog" | sed -n '1s/^quillstone (\([^)]*\)).*/\1/p'; }
first_version="$(version_of "$first")"
old_version="$(version_of "$previous")"
new_version="$(version_of "$commit")"

out="$repo_root/.cache/debian-upgrade/$(date -u +%Y%m%d-%H%M%S)"
builds="$repo_root/.cache/debian-upgrade/builds"
mkdir -p "$out" "$builds"
log_file="$out/log"
debian_root_tool=debian-upgrade
debian_root_log="$log_file"
source "$repo_root/tools/debian-root.sh"
debian_root_keep=$keep
start="$(date +%s)"
took() { debian_root_minutes "$(debian_root_seconds_since "$1")"; }
section() { printf '\n==== %s\n' "$*" >>"$log_file"; log "$*"; }
apt_install="DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends"
arch="$(dpkg --print-architecture)"

# The source of a commit, unpacked into a root's /build/quillstone-VERSION.
unpack_source() {
    local root="$1" revision="$2" version="$3"
    rm -rf "$root/build/quillstone-$version"
    mkdir -p "$root/build"
    git -C "$repo_root" archive --format=tar --prefix="quillstone-$version/" "$revision" | tar -C "$root/build" -xf -
}

# ---- 1. the packages -------------------------------------------------------------------------------
# Debian 13: the source package of each commit, and CPack from the same build tree.
# Each commit's packages go into builds/trixie-COMMIT, marked done when complete.
build_trixie() {
    local revision wanted=()
    for revision in "$first" "$previous" "$commit"; do
        [[ -f "$builds/trixie-${revision:0:12}.done" ]] || wanted+=("$revision")
    done
    [[ ${#wanted[@]} -eq 0 ]] && return
    section "Debian 13: the source packages of $(for revision in "${wanted[@]}"; do printf '%s (%s) ' "$(version_of "$revision")" "${revision:0:12}"; done)"
    debian_root_new trixie build
    local root="$debian_root"
    unpack_source "$root" "$commit" "$new_version"
    in_debian_root "$root" "
        set -e
        DEBIAN_FRONTEND=noninteractive apt-get -q update
        $apt_install build-essential
        apt-get build-dep -y -q --no-install-recommends ./build/quillstone-$new_version
        useradd --create-home builder" || die "the Debian 13 build root could not be prepared; see $log_file"
    local version name cpack
    for revision in "${wanted[@]}"; do
        version="$(version_of "$revision")"
        name="trixie-${revision:0:12}"
        # CPack's single package is 0.2.0's other shape; later versions came only as the source
        # package on Debian 13.
        cpack=true
        [[ "$revision" == "$first" ]] &&
            cpack="runuser -u builder -- cpack -G DEB --config obj-*/CPackConfig.cmake -B /build/cpack-$version"
        unpack_source "$root" "$revision" "$version"
        in_debian_root "$root" "
            set -e
            apt-get build-dep -y -q --no-install-recommends ./build/quillstone-$version
            chown -R builder: /build
            cd /build/quillstone-$version
            runuser -u builder -- env DEB_BUILD_OPTIONS='parallel=$jobs nocheck' dpkg-buildpackage --no-sign -b
            $cpack" ||
            die "the Debian 13 build of $version failed; see $log_file"
        rm -rf "$builds/$name"
        mkdir -p "$builds/$name/source-package"
        cp "$root"/build/quillstone*_"$version"_*.deb "$builds/$name/source-package/"
        rm -f "$builds/$name"/source-package/*-dbgsym_*
        if [[ "$revision" == "$first" ]]; then
            mkdir -p "$builds/$name/cpack"
            cp "$root/build/cpack-$version"/*.deb "$builds/$name/cpack/"
        fi
        rm -f "$root"/build/*.deb
        touch "$builds/$name.done"
    done
}

# Debian 12: each commit's build tree and CPack, as tools/package.sh makes them (its tests aside).
# Each commit's packages go into builds/bookworm-COMMIT, marked done when complete.
build_bookworm() {
    local revision wanted=()
    for revision in "$first" "$previous" "$commit"; do
        [[ -f "$builds/bookworm-${revision:0:12}.done" ]] || wanted+=("$revision")
    done
    [[ ${#wanted[@]} -eq 0 ]] && return
    section "Debian 12: CPack's packages of $(for revision in "${wanted[@]}"; do printf '%s (%s) ' "$(version_of "$revision")" "${revision:0:12}"; done)"
    debian_root_new bookworm build
    local root="$debian_root"
    unpack_source "$root" "$commit" "$new_version"
    in_debian_root "$root" "
        set -e
        cd /build/quillstone-$new_version
        bash tools/install-deps.sh" || die "the Debian 12 build root could not be prepared; see $log_file"
    local version name
    for revision in "${wanted[@]}"; do
        version="$(version_of "$revision")"
        name="bookworm-${revision:0:12}"
        unpack_source "$root" "$revision" "$version"
        in_debian_root "$root" "
            set -e
            cd /build/quillstone-$version
            bash tools/install-deps.sh
            bash tools/provision-juce.sh
            cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DQUILLSTONE_BUILD_TESTS=OFF -DQUILLSTONE_BUILD_BENCHMARKS=OFF
            cmake --build build/release -j $jobs
            cd build/release && cpack -G DEB -B /build/cpack-$version" ||
            die "the Debian 12 build of $version failed; see $log_file"
        rm -rf "$builds/$name"
        mkdir -p "$builds/$name/cpack"
        cp "$root/build/cpack-$version"/*.deb "$builds/$name/cpack/"
        touch "$builds/$name.done"
    done
}

build_start="$(date +%s)"
build_trixie
build_bookworm
build_time="$(took "$build_start")"

# ---- 2. the upgrades -------------------------------------------------------------------------------
# The settings saved before the upgrade, as ID=VALUE pairs: every band, the output trim, the switches
# and the three frequency selectors away from their defaults, each with the analog noise on.
settings=(
    "lowBoost=6,lowAtten=2,highBoost=5,highBandwidth=3,highAtten=4,analogNoise=1,outputGain=3"
    "lowFrequency=3,highBoostFrequency=6,highAttenFrequency=2,lowBoost=10,highBoost=10,analogNoise=1,outputGain=-6"
    "eqIn=0,analogNoise=1,outputGain=12"
)
# The same settings as quillstone-host takes them (a choice by its index, #N).
host_settings() {
    local pair result=()
    IFS=, read -r -a pairs <<<"$1"
    for pair in "${pairs[@]}"; do
        case "$pair" in
            *Frequency=*) result+=(--set "${pair%%=*}=#${pair#*=}") ;;
            *) result+=(--set "$pair") ;;
        esac
    done
    printf '%q ' "${result[@]}"
}

# upgrade_check RELEASE VERSION SHAPE OLD_DEBS NEW_DEBS: sets part to the verdict and succeeds when
# green. (Not in a subshell: the roots it makes must be known to this shell, which takes them away.)
upgrade_check() {
    local release="$1" from="$2" shape="$3" old_debs="$4" new_debs="$5"
    section "$release: $from ($shape) to $new_version"
    debian_root_new "$release" upgrade
    local root="$debian_root"
    mkdir -p "$root/packages/old" "$root/packages/new" "$root/work/src"
    cp "$old_debs"/*.deb "$root/packages/old/"
    cp "$new_debs"/*.deb "$root/packages/new/"
    cp "$repo_root/tests/upgrade/Lv2Session.cpp" "$repo_root/tests/lv2/Lv2Host.h" \
       "$repo_root/tests/lv2/Lv2Host.cpp" "$root/work/src/"
    local i script="$root/work/check.sh"
    {
        echo 'set -u'
        echo 'fail() { echo "FAIL $*" >>/work/verdict; exit 1; }'
        echo "export DEBIAN_FRONTEND=noninteractive"
        echo "apt_install='apt-get install -y -q --no-install-recommends'"
        cat <<'EOF'
: >/work/verdict
DEBIAN_FRONTEND=noninteractive apt-get -q update || fail "apt-get update"
$apt_install g++ liblilv-dev lv2-dev pkgconf || fail "the host's tools"
g++ -std=c++17 -O2 -o /work/lv2-session /work/src/Lv2Session.cpp /work/src/Lv2Host.cpp -I/work/src \
    $(pkg-config --cflags --libs lilv-0) || fail "building the LV2 session tool"
# What is in the file system before anything of ours, but for apt's and dpkg's own records, logs and
# caches, which an installation always changes.
snapshot() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /work -o -path /packages \
        -o -path /root -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \
        -o -path /etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort
}
snapshot >/work/before-install
$apt_install ./packages/old/*.deb >/work/install-old.log 2>&1 || fail "apt install of the old packages"
dpkg-query -W 'quillstone*' >/work/old-packages
EOF
        for i in "${!settings[@]}"; do
            cat <<EOF
quillstone-host save-state /usr/lib/vst3/Quillstone.vst3 --out /work/vst3-$i.state $(host_settings "${settings[i]}") >/dev/null ||
    fail "saving VST3 state $i"
/work/lv2-session save /usr/lib/lv2/Quillstone.lv2 $uri /work/lv2-$i '${settings[i]}' >/dev/null || fail "saving LV2 state $i"
EOF
        done
        cat <<'EOF'
render() {
    local when="$1" i
    for i in /work/vst3-*.state; do
        i="${i#/work/vst3-}"; i="${i%.state}"
        quillstone-host render /usr/lib/vst3/Quillstone.vst3 --state-in "/work/vst3-$i.state" --signal sweep \
            --seconds 2 --out "/work/vst3-$i-$when.wav" >/dev/null || fail "rendering VST3 state $i $when"
        sha256sum <"/work/vst3-$i-$when.wav" | cut -d' ' -f1 >"/work/vst3-$i-$when.hash"
        /work/lv2-session play /usr/lib/lv2/Quillstone.lv2 https://kalyt.example/plugins/quillstone "/work/lv2-$i" \
            >"/work/lv2-$i-$when.hash" || fail "rendering LV2 state $i $when"
    done
}
render before
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./packages/new/*.deb \
    >/work/upgrade.log 2>&1 || fail "apt install of the new packages (exit $?)"
grep -E 'dpkg: error|trying to overwrite|^E: ' /work/upgrade.log && fail "dpkg's errors in the upgrade"
dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\n' 'quillstone*' >/work/new-packages
render after
same=0 count=0
for before in /work/*-before.hash; do
    count=$((count + 1))
    cmp -s "$before" "${before%-before.hash}-after.hash" && same=$((same + 1))
done
[[ $count -gt 0 && $same -eq $count ]] || fail "renders: $same of $count the same after the upgrade"
echo "renders $same/$count identical" >>/work/verdict
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove $(dpkg-query -W -f='${Package} ' 'quillstone*') \
    >/work/purge.log 2>&1 || fail "apt purge"
[[ -z "$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' 'quillstone*' 2>/dev/null | grep -v ' un')" ]] ||
    fail "packages of ours are left: $(dpkg-query -W 'quillstone*')"
snapshot >/work/after-purge
comm -13 /work/before-install /work/after-purge >/work/left
if [[ -s /work/left ]]; then
    fail "left after purge: $(tr '\n' ' ' </work/left)"
fi
echo "nothing left after purge" >>/work/verdict
EOF
    } >"$script"
    local verdict status=0 kept="$out/$release-$from-${shape// /-}"
    in_debian_root "$root" "bash /work/check.sh" || status=1
    # What the check saw, for the log's reader: apt's output, the packages before and after, the
    # renders' hashes and what was left.
    mkdir -p "$kept"
    cp "$root"/work/*.log "$root"/work/*-packages "$root"/work/*.hash "$root"/work/left "$root"/work/verdict "$kept/" 2>/dev/null || true
    if [[ $status -eq 0 ]]; then
        verdict="$(tr '\n' ',' <"$root/work/verdict" | sed 's/,$//; s/,/, /g')"
        part="PASS ($verdict)"
    else
        verdict="$(tr '\n' ' ' <"$root/work/verdict" 2>/dev/null)"
        part="${verdict:-FAIL (see $log_file)}"
        return 1
    fi
}

# upgrade_line RELEASE VERSION SHAPE OLD_DEBS NEW_DEBS: one upgrade check and its line.
result=0
upgrade_line() {
    local check_start
    check_start="$(date +%s)"
    upgrade_check "$@" || result=1
    echo "debian-upgrade: $1 $2 ($3) to $new_version (${commit:0:12}): $part in $(took "$check_start")"
}

for release in bookworm trixie; do
    new="$builds/$release-${commit:0:12}"
    new_debs="$new/cpack"
    [[ "$release" == trixie ]] && new_debs="$new/source-package"
    # 0.2.0's single package, from tools/package.sh (CPack), on both releases; on Debian 13 also
    # its source package's five.
    upgrade_line "$release" "$first_version" "single package" "$builds/$release-${first:0:12}/cpack" "$new_debs"
    if [[ "$release" == trixie ]]; then
        upgrade_line "$release" "$first_version" "source packages" "$builds/$release-${first:0:12}/source-package" "$new_debs"
    fi
    # 0.3.0's five packages: on Debian 12 CPack's, on Debian 13 the source package's.
    if [[ "$release" == trixie ]]; then
        upgrade_line "$release" "$old_version" "source packages" "$builds/$release-${previous:0:12}/source-package" "$new_debs"
    else
        upgrade_line "$release" "$old_version" "CPack packages" "$builds/$release-${previous:0:12}/cpack" "$new_debs"
    fi
done
echo "debian-upgrade: builds $build_time, in all $(took "$start"); log $log_file" >&2
exit $result
