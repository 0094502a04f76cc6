# Sourced by the scripts that install packages or pick a compiler: which Debian release this is, and
# what differs between the releases Quillstone builds on.
#
#   debian_release        the release's code name from /etc/os-release (bookworm, trixie, ...)
#   debian_release_known  1 for a release whose packages these scripts know, 0 otherwise
#   clang_version         the clang (with its libFuzzer and sanitizer runtimes) the release ships
#   release_packages      packages that only this release needs under its own name
#
# QUILLSTONE_DEBIAN_RELEASE overrides what /etc/os-release says (for a derivative that keeps a
# Debian release's packages under another name).

debian_release="${QUILLSTONE_DEBIAN_RELEASE:-}"
if [[ -z "$debian_release" && -r /etc/os-release ]]; then
    debian_release="$(. /etc/os-release && echo "${VERSION_CODENAME:-${VERSION_ID:-}}")"
fi

debian_release_known=1
release_packages=()
case "$debian_release" in
    bookworm | 12)
        debian_release=bookworm
        clang_version=14
        ;;
    trixie | 13)
        debian_release=trixie
        clang_version=19
        # jack_wait, which the editor tests use, left jackd2 for the example tools.
        release_packages=(jack-example-tools)
        ;;
    *)
        debian_release_known=0
        clang_version=""
        ;;
esac
