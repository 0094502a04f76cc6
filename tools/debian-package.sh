#!/usr/bin/env bash
# Builds the Debian packages from the source package as Debian's build daemons do, and checks them:
#
#   sudo tools/debian-package.sh [--reproducible | --reproducible-only] [--keep]
#
# 1. A fresh Debian 13 minbase root gets build-essential and the source package's Build-Depends,
#    nothing else (apt-get build-dep on the unpacked source), and dpkg-buildpackage builds the
#    source and binary packages there as a normal user with the network cut (a network namespace
#    of its own, unshare -n), running the release suite (dh_auto_test).
# 2. CPack makes its packages (those of tools/package.sh) from the same build tree, and
#    tools/compare-packages.sh finds them the same as dpkg-buildpackage's.
#    lintian judges the .changes (source and binaries): no error and no warning; the info and
#    pedantic tags are listed in the log.
# 3. A second fresh root installs the binary packages with apt, as a user would, and runs the
#    installed packages' tests (debian/tests) with autopkgtest in it.
# With --reproducible, the first root then builds the package twice more with reprotest, varying
#    what Debian's reproducibility tests vary, and diffoscope compares the results.
#    --reproducible-only does that alone, without steps 1 to 3.
#
# Prints one line with the result and the times. The packages end up in
# .cache/debian-package/<time>/ beside the whole log. Tests the current commit (uncommitted changes
# are not part of it). Needs root (debootstrap, mount, chroot and unshare).
#
#   DEBIAN_PACKAGE_JOBS   parallel build jobs (DEB_BUILD_OPTIONS parallel=N); the processor count
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release=trixie

log() { echo "debian-package: $*" >&2; }
die() { echo "debian-package: error: $*" >&2; exit 1; }

reproducible=0
checks=1
keep=0
for argument in "$@"; do
    case "$argument" in
        --reproducible) reproducible=1 ;;
        --reproducible-only) reproducible=1 checks=0 ;;
        --keep) keep=1 ;;
        *) echo "usage: tools/debian-package.sh [--reproducible | --reproducible-only] [--keep]" >&2; exit 2 ;;
    esac
done
jobs="${DEBIAN_PACKAGE_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "DEBIAN_PACKAGE_JOBS must be a positive whole number"

command -v git >/dev/null 2>&1 || die "git is missing: run tools/install-deps.sh"
commit="$(git -C "$repo_root" rev-parse HEAD)"
if [[ -n "$(git -C "$repo_root" status --porcelain --untracked-files=no)" ]]; then
    log "warning: uncommitted changes are not part of the run; it tests commit ${commit:0:12}"
fi
version="$(sed -n '1s/^quillstone (\([^)]*\)).*/\1/p' "$repo_root/debian/changelog")"
[[ -n "$version" ]] || die "cannot read the version from debian/changelog"

out="$repo_root/.cache/debian-package/$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$out"
log_file="$out/log"
debian_root_tool=debian-package
debian_root_log="$log_file"
source "$repo_root/tools/debian-root.sh"
debian_root_keep=$keep

start="$(date +%s)"
took() { debian_root_minutes "$(debian_root_seconds_since "$1")"; }
result=PASS
fail() {
    [[ "$result" == PASS ]] && result="FAIL ($1)"
    log "$1 failed; see $log_file"
}
section() { printf '\n==== %s\n' "$*" >>"$log_file"; log "$*"; }
apt_install="DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends"

# ---- the build root: build-essential and the Build-Depends, nothing else ---------------------------
section "a fresh $release root with build-essential and the Build-Depends"
debian_root_new "$release" build
build_root="$debian_root"
mkdir -p "$build_root/build"
git -C "$repo_root" archive --format=tar --prefix="quillstone-$version/" "$commit" | tar -C "$build_root/build" -xf -
in_debian_root "$build_root" "
    set -e
    DEBIAN_FRONTEND=noninteractive apt-get -q update
    $apt_install build-essential
    apt-get build-dep -y -q --no-install-recommends ./build/quillstone-$version
    useradd --create-home builder
    chown -R builder: /build" || die "the build root could not be prepared; see $log_file"
prepared="$(took "$start")"

# ---- the build, offline, as a normal user ---------------------------------------------------------
build_time="not run"
if [[ $checks -eq 1 ]]; then
section "dpkg-buildpackage with the network cut"
build_start="$(date +%s)"
if in_debian_root "$build_root" "
    cd /build/quillstone-$version &&
    unshare --net -- runuser -u builder -- env DEB_BUILD_OPTIONS='parallel=$jobs' \
        dpkg-buildpackage --no-sign --build=full"; then
    build_time="$(took "$build_start")"
else
    build_time="$(took "$build_start")"
    fail "the offline build"
fi
# What ctest said of the build's tests.
tests_time="$(sed -n 's/^Total Test time (real) = *\(.*\) sec$/\1 s/p' "$log_file" | tail -n 1)"
tests_summary="$(sed -n '/^[0-9]*% tests passed/p' "$log_file" | tail -n 1)"
cp "$build_root"/build/*.deb "$build_root"/build/*.dsc "$build_root"/build/*.tar.* \
   "$build_root"/build/*.changes "$build_root"/build/*.buildinfo "$out/" 2>/dev/null || true
fi

# ---- one package shape: CPack's packages from the same build tree ---------------------------------
shape_verdict="not run"
if [[ $checks -eq 1 && "$result" == PASS ]]; then
    section "CPack's packages from the same build tree, against dpkg-buildpackage's"
    if in_debian_root "$build_root" "
        cd /build/quillstone-$version &&
        runuser -u builder -- cpack -G DEB --config obj-*/CPackConfig.cmake -B /build/cpack &&
        bash tools/compare-packages.sh /build /build/cpack"; then
        shape_verdict="the same packages"
    else
        shape_verdict="they differ"
        fail "the comparison with CPack's packages"
    fi
fi

# ---- lintian on the source and binary packages -----------------------------------------------------
lintian_verdict="not run"
if [[ $checks -eq 1 && "$result" == PASS ]]; then
    section "lintian on the .changes"
    changes="quillstone_${version}_$(dpkg --print-architecture).changes"
    # initial-upload-closes-no-bugs asks for the bug number of an upload to Debian's archive.
    if in_debian_root "$build_root" "
        $apt_install lintian >/dev/null &&
        cd /build && runuser -u builder -- lintian --info --pedantic --display-experimental \
            --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
            --tag-display-limit 0 $changes"; then
        lintian_verdict="no error, no warning"
    else
        lintian_verdict="errors or warnings"
        fail "lintian"
    fi
fi

# ---- install with apt in a fresh root, and the installed packages' tests ---------------------------
autopkgtest_verdict="not run"
if [[ $checks -eq 1 && "$result" == PASS ]]; then
    section "apt install of the binary packages in a fresh $release root, and autopkgtest"
    test_start="$(date +%s)"
    debian_root_new "$release" install
    install_root="$debian_root"
    mkdir -p "$install_root/packages"
    cp "$out"/*.deb "$out"/*.dsc "$out"/*.tar.* "$install_root/packages/"
    rm -f "$install_root"/packages/*-dbgsym_*.deb
    if in_debian_root "$install_root" "
        set -e
        DEBIAN_FRONTEND=noninteractive apt-get -q update
        $apt_install ./packages/quillstone_${version}_all.deb ./packages/quillstone-*_${version}_*.deb
        dpkg-query -W 'quillstone*'
        $apt_install lilv-utils
        quillstone-host info /usr/lib/vst3/Quillstone.vst3
        lv2info https://kalyt.example/plugins/quillstone | sed -n '1,8p;/Presets:/,/^\$/p'
        lv2ls | grep -x https://kalyt.example/plugins/quillstone
        $apt_install autopkgtest
        cd /packages && autopkgtest --summary-file=/packages/summary quillstone_${version}.dsc \
            quillstone*_${version}_*.deb -- null"; then
        autopkgtest_verdict="$(tr '\n' ';' <"$install_root/packages/summary" | sed 's/ \{2,\}/ /g;s/;$//')"
    else
        [[ -f "$install_root/packages/summary" ]] &&
            autopkgtest_verdict="$(tr '\n' ';' <"$install_root/packages/summary" | sed 's/ \{2,\}/ /g;s/;$//')"
        fail "the installed packages' tests"
    fi
    cp "$install_root/packages/summary" "$out/autopkgtest-summary" 2>/dev/null || true
    autopkgtest_time="$(took "$test_start")"
fi

# ---- reproducibility ---------------------------------------------------------------------------------
reprotest_verdict="not asked for"
if [[ $reproducible -eq 1 && "$result" == PASS ]]; then
    section "reprotest: two more builds, differently, compared by diffoscope"
    reprotest_start="$(date +%s)"
    # What Debian's reproducibility tests vary, but the number of processors: the jobs are fixed by
    # parallel=N, and both builds get as many processors (on one, a build takes N times as long).
    # The second build runs as another user (user_group, through sudo, which the host and domain
    # name then need too). File ordering needs FUSE (disorderfs, run as that user), left out where
    # there is none; where the machine's /dev/fuse is root's alone, the root gets one of its own
    # that every user may open, as a Debian system has it.
    variations="+environment,+build_path,+kernel,+aslr,-num_cpus,+time,+user_group,+fileordering,+domain_host,+home,+locales,+exec_path,+timezone,+umask"
    if [[ -c /dev/fuse ]]; then
        mknod -m 666 "$build_root/build/fuse-device" c 10 229
        debian_root_mount "$build_root" dev/fuse --bind "$build_root/build/fuse-device"
    else
        variations="${variations/,+fileordering/,-fileordering}"
    fi
    if in_debian_root "$build_root" "
        set -e
        $apt_install reprotest diffoscope-minimal faketime locales-all disorderfs fuse3 sudo >/dev/null
        useradd --create-home builder2
        # Both builds' users write their temporary files here (patch's dry runs among them).
        rm -rf /build/reprotest /build/tmp && mkdir -p -m 1777 /build/tmp
        cd /build/quillstone-$version && runuser -u builder -- dpkg-buildpackage --no-sign -T clean >/dev/null
        chown -R root: /build/quillstone-$version
        cd /build
        # Each build leaves its .buildinfo and .changes beside the source; the second build's user
        # could not replace the first's, so they go before each build (only the .debs are compared).
        TMPDIR=/build/tmp unshare --net -- reprotest --verbosity 1 --vary='$variations' \
            --vary=user_group.available+=builder2:builder2 --vary=domain_host.use_sudo=1 \
            --testbed-build-pre='rm -f ../*.buildinfo ../*.changes' \
            --store-dir=/build/reprotest --min-cpus=$jobs \
            -c 'DEB_BUILD_OPTIONS=\"parallel=$jobs nocheck\" dpkg-buildpackage --no-sign -b' \
            quillstone-$version '../*.deb' -- null"; then
        reprotest_verdict="byte-identical ($variations)"
    else
        reprotest_verdict="differences (see $out/reprotest)"
        fail "reprotest"
    fi
    cp -r "$build_root/build/reprotest" "$out/reprotest" 2>/dev/null || true
    reprotest_time="$(took "$reprotest_start")"
fi

echo "debian-package: $release ${commit:0:12} $result; set-up $prepared, offline build $build_time" \
     "(tests: ${tests_summary:-none run}, ${tests_time:-0 s}), CPack: $shape_verdict, lintian: $lintian_verdict;" \
     "autopkgtest: $autopkgtest_verdict${autopkgtest_time:+ ($autopkgtest_time)};" \
     "reprotest: $reprotest_verdict${reprotest_time:+ ($reprotest_time)}; in all $(took "$start"); log $log_file"
[[ "$result" == PASS ]]
