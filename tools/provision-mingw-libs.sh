#!/usr/bin/env bash
# Builds static libpng and libjpeg for the 64-bit Windows cross build and installs them, with their
# headers and pkg-config files, beside the Windows headers and zlib of tools/provision-mingw.sh:
#
#   tools/provision-mingw-libs.sh           build and install (quick when already done)
#   tools/provision-mingw-libs.sh --check   the same, then run the probe under Wine (tools/wine.sh)
#
# Debian's JUCE leaves out the framework's bundled zlib, libpng and libjpeg, so juce_graphics
# includes <png.h> and <jpeglib.h> and the plug-in links the libraries; Debian has MinGW builds of
# zlib but none of libpng or libjpeg. They are built here from Debian 13's source packages
# (libpng1.6 and libjpeg-turbo, with Debian's patches), fetched with a private apt configuration
# under .cache/mingw-libs/apt that names only Debian 13's sources, unpacked with dpkg-source and
# built with CMake and cmake/toolchains/x86_64-w64-mingw32.cmake. The system's apt sources, lists,
# caches and installed packages are left as they are, and the script works as root or as a normal
# user, on Debian 12 and 13 alike.
#
# What is built: the static libraries alone (no DLL, no program, no test), against the provisioned
# zlib. libjpeg-turbo without its SIMD code, whose assembly needs nasm: the plug-in decodes images
# only for its editor, never on the audio path, and plain C is one tool fewer. libpng keeps its SSE2
# filters, which are C intrinsics. The build is reproducible: the clone's path is mapped out of the
# objects, archives are made in ar's deterministic mode, and libjpeg's build date comes from its
# Debian changelog; the same sources give the same .a files in any folder, on any day.
#
# Installed into .cache/mingw-w64/root/usr/x86_64-w64-mingw32: include/ (png.h, pngconf.h,
# pnglibconf.h, libpng16/, jpeglib.h, jconfig.h, jmorecfg.h, jerror.h, jpegint.h), lib/libpng16.a,
# lib/libpng.a, lib/libjpeg.a and lib/pkgconfig/libpng16.pc, libpng.pc, libjpeg.pc (no programs,
# manuals or CMake package files). The .pc files name the prefix as /usr/x86_64-w64-mingw32, like
# the zlib.pc of Debian's package beside them: pkg-config finds the files with PKG_CONFIG_SYSROOT_DIR
# set to .cache/mingw-w64/root, as the toolchain file sets it. What this script installed is listed
# in .cache/mingw-libs/installed-files; nothing else in that tree is changed.
#
# Every run checks what it built: Windows x86-64 objects only, deterministic archives, no path of
# the clone in any installed file, .pc files that name the prefix, and a probe program built with
# the toolchain against the installed files (through pkg-config) that links no DLL but Windows' own.
# --check also runs the probe, which writes a PNG and a JPEG to memory and reads them back.
#
# Quick when already done: a stamp records the versions and everything the build depends on, and
# the downloaded source packages are kept in .cache/mingw-libs/sources, so a rebuild needs no
# network.
#
#   QUILLSTONE_JOBS, QUILLSTONE_CCACHE   as for every build (tools/build-helpers.sh)
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check_with_wine=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --check) check_with_wine=1 ;;
        *) echo "usage: tools/provision-mingw-libs.sh [--check]" >&2; exit 2 ;;
    esac
    shift
done

cache="$repo_root/.cache/mingw-libs"
apt_dir="$cache/apt"
source_dir="$cache/sources"
work_dir="$cache/work"
probe_dir="$cache/probe"
stamp="$cache/provisioned"
manifest="$cache/installed-files"
toolchain="$repo_root/cmake/toolchains/x86_64-w64-mingw32.cmake"
mingw_root="$repo_root/.cache/mingw-w64/root"
target=x86_64-w64-mingw32
# The prefix as the .pc files name it, and where it is on this machine.
target_prefix="/usr/$target"
sysroot="$mingw_root$target_prefix"

# The Debian 13 versions to build. One that Debian no longer offers gives way to the newest it has,
# with a warning.
source_packages=(libpng1.6 libjpeg-turbo)
declare -A wanted_version=(
    [libpng1.6]="1.6.48-1+deb13u6"
    [libjpeg-turbo]="1:2.1.5-4"
)

log() { echo "provision-mingw-libs: $*"; }
die() { echo "provision-mingw-libs: error: $*" >&2; exit 1; }

cd "$repo_root"
# quillstone_jobs and quillstone_ccache_launcher (which takes the working directory as the base
# that ccache hashes paths against: the clone).
source tools/build-helpers.sh

cc="$target-gcc-posix"
ar="$target-ar"
objdump="$target-objdump"
generator=()
if command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi

# --- the stamp -----------------------------------------------------------------------------------

# Everything the installed files depend on besides the sources: this script, the toolchain file,
# the compiler, CMake, and the zlib they are built against.
expected_stamp() {
    local package
    for package in "${source_packages[@]}"; do
        printf '%s=%s\n' "$package" "$1"
        shift
    done
    printf 'prefix=%s\n' "$sysroot"
    printf 'script=%s\n' "$(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1)"
    printf 'toolchain=%s\n' "$(sha256sum <"$toolchain" | cut -d' ' -f1)"
    # The compiler, its compiler proper, the assembler and ar, by size and time of change (the
    # compiler's version says only "12-posix").
    local tool
    for tool in "$(command -v "$cc")" "$("$cc" -print-prog-name=cc1)" "$(command -v "$target-as")" \
                "$(command -v "$ar")"; do
        printf 'tool=%s %s\n' "$tool" "$(stat -L -c '%s %Y' "$tool" 2>/dev/null || echo missing)"
    done
    printf 'cmake=%s\n' "$(cmake --version 2>/dev/null | head -n 1)"
    local file
    for file in include/zlib.h include/zconf.h lib/libz.a; do
        printf 'zlib=%s %s\n' "$file" "$( (sha256sum <"$sysroot/$file" || echo missing) | cut -d' ' -f1)"
    done
}

stamp_versions() {
    local package
    for package in "${source_packages[@]}"; do
        sed -n "s/^${package//./\\.}=//p" "$stamp"
    done
}

# Succeeds when the stamp matches what this run would build and every installed file is as it was
# installed. With an argument, says on stderr which check failed.
tree_is_complete() {
    local say=":"
    [[ $# -gt 0 ]] && say="not_complete"
    [[ -f "$stamp" ]] || { $say "no stamp $stamp"; return 1; }
    local versions=()
    mapfile -t versions < <(stamp_versions)
    [[ ${#versions[@]} -eq ${#source_packages[@]} ]] || { $say "the stamp names no versions"; return 1; }
    [[ "$(cat "$stamp")" == "$(expected_stamp "${versions[@]}")" ]] ||
        { $say "the stamp differs from what this build would give"; return 1; }
    [[ -s "$manifest" ]] || { $say "no list of installed files"; return 1; }
    (cd "$sysroot" && sha256sum --check --quiet --strict "$manifest" >/dev/null 2>&1) ||
        { $say "installed files are missing or changed under $sysroot"; return 1; }
}
not_complete() { echo "provision-mingw-libs: the installation is not complete: $*" >&2; }

# run_logged LOG COMMAND...: runs the command with its output in LOG, and shows the end of LOG when
# it fails.
run_logged() {
    local log_file="$1"
    shift
    if ! "$@" >"$log_file" 2>&1; then
        tail -n 40 "$log_file" >&2
        die "'$*' failed (the whole output is in $log_file)"
    fi
}

# --- the probe -----------------------------------------------------------------------------------

# Builds a small Windows program with the toolchain against the installed libraries, found through
# their pkg-config files, that writes a PNG and a JPEG to memory, reads them back and compares the
# pixels, and checks that the headers and the libraries it linked are of one version (zlib's too: the
# provisioned one). Prints the program's path.
build_probe() {
    rm -rf "$probe_dir"
    mkdir -p "$probe_dir/src"
    cat >"$probe_dir/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(mingw_libs_probe C)
find_package(PkgConfig REQUIRED)
# What pkg-config --static gives, in its order: libpng brings zlib (its Requires.private), and
# the linker, told -static, takes each library's .a.
pkg_check_modules(IMAGE_LIBS REQUIRED libpng libjpeg)
add_executable(mingw-libs-probe probe.c)
target_include_directories(mingw-libs-probe SYSTEM PRIVATE ${IMAGE_LIBS_STATIC_INCLUDE_DIRS})
target_compile_options(mingw-libs-probe PRIVATE ${IMAGE_LIBS_STATIC_CFLAGS_OTHER})
target_link_libraries(mingw-libs-probe PRIVATE ${IMAGE_LIBS_STATIC_LDFLAGS})
# Linked as the project links its modules and programs (its top-level CMakeLists.txt).
target_link_options(mingw-libs-probe PRIVATE -static)
EOF
    cat >"$probe_dir/src/probe.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <png.h>
#include <jpeglib.h>

static int passes = 0, failures = 0;

static void check(int ok, const char *what)
{
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (ok)
        ++passes;
    else
        ++failures;
}

struct buffer { unsigned char *data; size_t size, used, read; };

static void buffer_write(png_structp png, png_bytep data, size_t length)
{
    struct buffer *b = png_get_io_ptr(png);
    if (b->used + length > b->size)
        png_error(png, "buffer full");
    memcpy(b->data + b->used, data, length);
    b->used += length;
}

static void buffer_read(png_structp png, png_bytep data, size_t length)
{
    struct buffer *b = png_get_io_ptr(png);
    if (b->read + length > b->used)
        png_error(png, "read past the end");
    memcpy(data, b->data + b->read, length);
    b->read += length;
}

enum { png_w = 5, png_h = 3, jpeg_w = 32, jpeg_h = 16 };

static unsigned char png_pixel(int x, int y, int c) { return (unsigned char)(x * 50 + y * 17 + c * 80); }

/* A 5x3 RGBA image through libpng and zlib and back, every byte compared. */
static void png_round_trip(void)
{
    static unsigned char storage[4096];
    struct buffer b = { storage, sizeof storage, 0, 0 };
    unsigned char rows[png_h][png_w * 4];
    png_bytep row_pointers[png_h];
    for (int y = 0; y < png_h; ++y) {
        for (int x = 0; x < png_w; ++x)
            for (int c = 0; c < 4; ++c)
                rows[y][x * 4 + c] = png_pixel(x, y, c);
        row_pointers[y] = rows[y];
    }

    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop wi = png_create_info_struct(w);
    if (setjmp(png_jmpbuf(w))) {
        check(0, "libpng writes a PNG to memory");
        return;
    }
    png_set_write_fn(w, &b, buffer_write, NULL);
    png_set_IHDR(w, wi, png_w, png_h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w, 9);
    png_write_info(w, wi);
    png_write_image(w, row_pointers);
    png_write_end(w, NULL);
    png_destroy_write_struct(&w, &wi);
    check(b.used > 8 && png_sig_cmp(storage, 0, 8) == 0, "libpng writes a PNG to memory");

    png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop ri = png_create_info_struct(r);
    unsigned char back[png_h][png_w * 4];
    memset(back, 0, sizeof back);
    if (setjmp(png_jmpbuf(r))) {
        check(0, "libpng reads the PNG back");
        return;
    }
    png_set_read_fn(r, &b, buffer_read);
    png_read_info(r, ri);
    int header_ok = png_get_image_width(r, ri) == png_w && png_get_image_height(r, ri) == png_h
                    && png_get_color_type(r, ri) == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(r, ri) == 8;
    check(header_ok, "the PNG header reads back as 5x3 RGBA, 8 bits");
    if (header_ok) {
        png_bytep back_pointers[png_h];
        for (int y = 0; y < png_h; ++y)
            back_pointers[y] = back[y];
        png_read_image(r, back_pointers);
        png_read_end(r, NULL);
        check(memcmp(rows, back, sizeof rows) == 0, "the PNG's pixels read back unchanged");
    }
    png_destroy_read_struct(&r, &ri, NULL);
}

/* A 32x16 image of two flat colours, one for each 16x16 block (libjpeg's blocks at its default
   4:2:0 subsampling), through libjpeg and back: JPEG is lossy, so each sample must come back within a
   few steps of what was written. */
static void jpeg_round_trip(void)
{
    static const unsigned char colours[2][3] = { { 200, 40, 90 }, { 20, 160, 230 } };
    unsigned char image[jpeg_h][jpeg_w * 3];
    for (int y = 0; y < jpeg_h; ++y)
        for (int x = 0; x < jpeg_w; ++x)
            memcpy(&image[y][x * 3], colours[x / 16], 3);

    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr cerr;
    cinfo.err = jpeg_std_error(&cerr);
    jpeg_create_compress(&cinfo);
    unsigned char *encoded = NULL;
    unsigned long encoded_size = 0;
    jpeg_mem_dest(&cinfo, &encoded, &encoded_size);
    cinfo.image_width = jpeg_w;
    cinfo.image_height = jpeg_h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = image[cinfo.next_scanline];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    check(encoded_size > 2 && encoded[0] == 0xFF && encoded[1] == 0xD8, "libjpeg writes a JPEG to memory");

    struct jpeg_decompress_struct dinfo;
    struct jpeg_error_mgr derr;
    dinfo.err = jpeg_std_error(&derr);
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, encoded, encoded_size);
    check(jpeg_read_header(&dinfo, TRUE) == JPEG_HEADER_OK && dinfo.image_width == jpeg_w
          && dinfo.image_height == jpeg_h && dinfo.num_components == 3,
          "the JPEG header reads back as 32x16, 3 components");
    dinfo.out_color_space = JCS_RGB;
    dinfo.do_fancy_upsampling = FALSE; /* which would blend the colours across the blocks' edge */
    jpeg_start_decompress(&dinfo);
    int worst = 0;
    unsigned char row[jpeg_w * 3];
    while (dinfo.output_scanline < dinfo.output_height) {
        JSAMPROW rows[1] = { row };
        jpeg_read_scanlines(&dinfo, rows, 1);
        for (int i = 0; i < jpeg_w * 3; ++i) {
            int d = abs((int)row[i] - (int)colours[(i / 3) / 16][i % 3]);
            if (d > worst)
                worst = d;
        }
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    free(encoded);
    printf("largest JPEG sample error: %d\n", worst);
    check(worst <= 6, "the JPEG's pixels read back within 6 steps");
}

int main(void)
{
    printf("zlib %s, libpng %s, libjpeg-turbo %d (libjpeg API %d)\n", zlibVersion(),
           png_get_libpng_ver(NULL), LIBJPEG_TURBO_VERSION_NUMBER, JPEG_LIB_VERSION);
    check(strcmp(zlibVersion(), ZLIB_VERSION) == 0, "the linked zlib is the one of zlib.h");
    check(strcmp(png_get_libpng_ver(NULL), PNG_LIBPNG_VER_STRING) == 0, "the linked libpng is the one of png.h");
    check(png_access_version_number() == PNG_LIBPNG_VER, "libpng's version number matches png.h");
    png_round_trip();
    jpeg_round_trip();
    printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
EOF
    run_logged "$probe_dir/configure.log" \
        cmake "${generator[@]}" -S "$probe_dir/src" -B "$probe_dir/build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release
    run_logged "$probe_dir/build.log" cmake --build "$probe_dir/build"
    local exe="$probe_dir/build/mingw-libs-probe.exe"
    [[ -f "$exe" ]] || die "the probe built no $exe"
    # Statically linked: the program needs no DLL but Windows' own (a full path to an import library
    # in the link would bring one in).
    local dll
    while read -r dll; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | api-ms-win-*.dll) ;;
            *) die "the probe needs $dll: something was linked as a DLL" ;;
        esac
    done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$exe"
}

# Runs the probe under Wine (tools/wine.sh, in its Wine prefix: WINEPREFIX, or build/wine).
run_probe() {
    log "running the probe under Wine"
    # Wine writes the program's lines with CR LF.
    bash tools/wine.sh "$1" | tr -d '\r' || die "the probe failed under Wine"
}

if tree_is_complete; then
    mapfile -t versions < <(stamp_versions)
    log "libpng ${versions[0]} and libjpeg-turbo ${versions[1]} are installed in $sysroot"
    if [[ $check_with_wine -eq 1 ]]; then
        probe_exe="$(build_probe)"
        run_probe "$probe_exe"
    fi
    exit 0
fi

for tool in "$cc" "$ar" "$objdump" cmake dpkg-source dpkg-parsechangelog pkg-config sha256sum flock; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing: run tools/install-deps.sh"
done
[[ -f "$sysroot/include/zlib.h" && -f "$sysroot/lib/libz.a" ]] ||
    die "no Windows zlib in $sysroot: run tools/provision-mingw.sh"
[[ -f "$toolchain" ]] || die "no toolchain file $toolchain"

mkdir -p "$cache"
# One run at a time: two would share the work folder and the installed files.
exec 9>"$cache/lock"
flock 9

# --- the source packages -------------------------------------------------------------------------

# kept_dsc PACKAGE VERSION: prints the kept .dsc of that version when it and every file it lists
# are there (dpkg-source checks their sums when it unpacks them).
kept_dsc() {
    local package="$1" version="$2" dsc file
    for dsc in "$source_dir/${package}_"*.dsc; do
        [[ -f "$dsc" ]] || continue
        [[ "$(sed -n 's/^Version: //p' "$dsc")" == "$version" ]] || continue
        while read -r _ _ file; do
            [[ -f "$source_dir/$file" ]] || return 1
        done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ //p' "$dsc")
        echo "$dsc"
        return 0
    done
    return 1
}

# Settles the version of each source package (the wanted one, or the newest Debian 13 has when it
# has that no longer) and downloads what is not kept.
declare -A version
apt_ready=0
for package in "${source_packages[@]}"; do
    version[$package]="${wanted_version[$package]}"
    if kept_dsc "$package" "${version[$package]}" >/dev/null; then
        continue
    fi
    command -v apt-get >/dev/null 2>&1 || die "apt-get is missing: this script needs a Debian system"
    if [[ $apt_ready -eq 0 ]]; then
        # The private apt configuration of tools/provision-juce.sh, for Debian 13's sources.
        source tools/private-apt.sh
        private_apt_configure "$apt_dir" trixie deb-src
        log "reading Debian 13's source index (private apt configuration in $apt_dir)"
        run_logged "$cache/apt-update.log" private_apt_in "$apt_dir" apt-get -q update
        apt_ready=1
    fi
    available="$(private_apt_in "$apt_dir" apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p')"
    if ! grep -qxF "${version[$package]}" <<<"$available"; then
        candidate="$(sort -V <<<"$available" | tail -n 1)"
        [[ -n "$candidate" ]] || die "Debian 13 offers no source package $package"
        log "warning: $package ${version[$package]} is no longer offered; using $candidate"
        version[$package]="$candidate"
    fi
    log "downloading the source package $package ${version[$package]}"
    rm -rf "$source_dir.partial"
    mkdir -p "$source_dir.partial" "$source_dir"
    (cd "$source_dir.partial" &&
        run_logged "$cache/apt-source-$package.log" \
            private_apt_in "$apt_dir" apt-get -q source --download-only "$package=${version[$package]}")
    # Files of another version of the same package are not needed any more.
    rm -f "$source_dir/${package}_"*
    mv "$source_dir.partial"/* "$source_dir/"
    rmdir "$source_dir.partial"
    rm -f "$cache/apt-source-$package.log"
    kept_dsc "$package" "${version[$package]}" >/dev/null || die "the download of $package is not complete"
done
# The index is only needed for the downloads.
rm -rf "$apt_dir" "$cache/apt-update.log"

png_version="${version[libpng1.6]}"
jpeg_version="${version[libjpeg-turbo]}"

# --- build ---------------------------------------------------------------------------------------

rm -f "$stamp"
rm -rf "$work_dir"
mkdir -p "$work_dir/logs"

# unpack PACKAGE: unpacks the kept source package with Debian's patches; prints the tree's path.
unpack() {
    local package="$1" dsc
    dsc="$(kept_dsc "$package" "${version[$package]}")"
    local upstream="${version[$package]#*:}"
    upstream="${upstream%-*}"
    local tree="$work_dir/src/$package-$upstream"
    mkdir -p "$work_dir/src"
    run_logged "$work_dir/logs/$package-unpack.log" dpkg-source -x "$dsc" "$tree"
    echo "$tree"
}

png_src="$(unpack libpng1.6)"
jpeg_src="$(unpack libjpeg-turbo)"

launcher="$(quillstone_ccache_launcher)"
# Archives with zero time stamps, owners and modes (ar's and ranlib's D), whatever binutils' own
# default: CMake's rules for Windows set ar's and ranlib's commands after the toolchain file and
# over any cache entry, so they are set again in a rules override, which comes after them.
archive_rules="$work_dir/deterministic-archives.cmake"
cat >"$archive_rules" <<'EOF'
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
EOF
# The toolchain's flags (its include folders) come in through CMAKE_C_FLAGS_INIT, so this build's
# own go into the Release flags, which the toolchain leaves alone. The clone's path is mapped out of
# everything compiled (both trees are in it): that matters to debugging information and __FILE__,
# which a Release build does not have now.
common_args=(
    "${generator[@]}"
    --toolchain "$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG -ffile-prefix-map=$repo_root/="
    "-DCMAKE_C_COMPILER_LAUNCHER=$launcher"
    "-DCMAKE_USER_MAKE_RULES_OVERRIDE_C=$archive_rules"
    "-DCMAKE_INSTALL_PREFIX=$target_prefix"
    -DBUILD_SHARED_LIBS=OFF
)

# build PACKAGE SOURCE_TREE CMAKE_ARGS... -- TARGETS...
build() {
    local package="$1" tree="$2"
    shift 2
    local args=() targets=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do
        args+=("$1")
        shift
    done
    shift
    targets=("$@")
    # What the build stamps into its files (libjpeg's build date) is the date of the Debian
    # changelog's last entry, as a Debian package build has it.
    local epoch
    epoch="$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Timestamp)"
    log "building $package ${version[$package]} ($quillstone_jobs jobs)"
    SOURCE_DATE_EPOCH="$epoch" run_logged "$work_dir/logs/$package-configure.log" \
        cmake -S "$tree" -B "$work_dir/build/$package" "${common_args[@]}" "${args[@]}"
    SOURCE_DATE_EPOCH="$epoch" run_logged "$work_dir/logs/$package-build.log" \
        cmake --build "$work_dir/build/$package" --parallel "$quillstone_jobs" --target "${targets[@]}"
}

# libpng: the static library alone, with Debian's patches, against the provisioned zlib (named
# outright: find_package would take its import library, libz.dll.a).
build libpng1.6 "$png_src" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_FRAMEWORK=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=ON \
    "-DZLIB_INCLUDE_DIR=$sysroot/include" "-DZLIB_LIBRARY=$sysroot/lib/libz.a" \
    -- png_static

# libjpeg-turbo: the libjpeg library alone (the 6b API, as Debian's libjpeg62-turbo), without
# SIMD and without TurboJPEG. Its CMake always defines the programs, so only the library target is
# built, and its files are installed below by name.
build libjpeg-turbo "$jpeg_src" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DREQUIRE_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DWITH_FUZZ=OFF -DWITH_12BIT=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
    -- jpeg-static

# --- stage ---------------------------------------------------------------------------------------

stage="$work_dir/stage"
staged="$stage$target_prefix"
# libpng's own install rules (with nothing but the library built they install the library, its
# headers, its pkg-config files, libpng-config, manuals and CMake package files); only the
# headers, libraries and pkg-config files are taken below.
DESTDIR="$stage" run_logged "$work_dir/logs/libpng1.6-install.log" \
    cmake --install "$work_dir/build/libpng1.6"
# libjpeg-turbo's install rules want its programs: its files are named here, as its rules name
# them for the library.
jpeg_build="$work_dir/build/libjpeg-turbo"
install -d "$staged/include" "$staged/lib/pkgconfig"
install -m 644 "$jpeg_build/jconfig.h" "$jpeg_src/jerror.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jpeglib.h" \
    "$staged/include/"
# Debian's libjpeg62-turbo-dev has the library's internal declarations too, for the programs that
# include them.
install -m 644 "$jpeg_src/jpegint.h" "$staged/include/"
install -m 644 "$jpeg_build/libjpeg.a" "$staged/lib/"
install -m 644 "$jpeg_build/pkgscripts/libjpeg.pc" "$staged/lib/pkgconfig/"

# The files to install, relative to the prefix: headers, static libraries, pkg-config files.
mapfile -t install_files < <(cd "$staged" &&
    find include lib -maxdepth 2 \( -type f -o -type l \) \
        \( -path 'include/*' -o -path 'lib/*.a' -o -path 'lib/pkgconfig/*.pc' \) | LC_ALL=C sort)

# Each library must be what it claims: made for the target, deterministic, free of the clone's path.
for library in libpng16.a libjpeg.a; do
    path="$staged/lib/$library"
    [[ -f "$path" ]] || die "the build made no $library"
    formats="$("$objdump" -a "$path" | sed -n 's/.*file format //p' | sort -u)"
    [[ "$formats" == pe-x86-64 ]] || die "$library holds objects of format '$formats', not pe-x86-64 alone"
    # ar shows the time stamps in local time and the months in the locale's words.
    members="$(TZ=UTC LC_ALL=C "$ar" tvO "$path")"
    if grep -vE '^rw-r--r-- 0/0 .* Jan  1 00:00 1970 ' <<<"$members" >&2; then
        die "$library is not a deterministic archive (time stamps, owners or modes are kept)"
    fi
    if grep -qF "$repo_root" "$path"; then
        die "$library holds the clone's path $repo_root"
    fi
done
# The pkg-config files name the prefix as Debian's zlib.pc does, and libpng's static library brings
# zlib along for pkg-config --static.
staged_pkg_config() {
    PKG_CONFIG_LIBDIR="$staged/lib/pkgconfig" PKG_CONFIG_PATH="" PKG_CONFIG_SYSROOT_DIR="" pkg-config "$@"
}
for module in libpng16 libpng libjpeg; do
    [[ -f "$staged/lib/pkgconfig/$module.pc" ]] || die "no $module.pc was made"
    [[ "$(staged_pkg_config --variable=libdir "$module")" == "$target_prefix/lib" ]] ||
        die "$module.pc names the libraries in $(staged_pkg_config --variable=libdir "$module"), not $target_prefix/lib"
    [[ "$(staged_pkg_config --variable=includedir "$module")" == "$target_prefix/include"* ]] ||
        die "$module.pc names the headers in $(staged_pkg_config --variable=includedir "$module"), not under $target_prefix/include"
done
grep -qx 'Requires.private: zlib' "$staged/lib/pkgconfig/libpng16.pc" ||
    die "libpng16.pc does not name zlib for static linking"
for file in "${install_files[@]}"; do
    if grep -qF "$repo_root" "$staged/$file"; then
        die "$file names the clone's path $repo_root"
    fi
done

# --- install -------------------------------------------------------------------------------------

# Files of an earlier run are replaced; any other file in the way is not overwritten (unless it is
# the same), since it belongs to someone else.
declare -A previously_installed=()
if [[ -f "$manifest" ]]; then
    while read -r _ file; do
        previously_installed[$file]=1
    done <"$manifest"
fi
for file in "${install_files[@]}"; do
    if [[ -e "$sysroot/$file" || -L "$sysroot/$file" ]] && [[ -z "${previously_installed[$file]:-}" ]]; then
        if [[ -L "$staged/$file" ]]; then
            [[ -L "$sysroot/$file" && "$(readlink "$sysroot/$file")" == "$(readlink "$staged/$file")" ]] && continue
        elif [[ -f "$sysroot/$file" && ! -L "$sysroot/$file" ]] && cmp -s "$staged/$file" "$sysroot/$file"; then
            continue
        fi
        die "$sysroot/$file is there already and was not installed by this script: remove it or" \
            "provision the tree again (tools/provision-mingw.sh)"
    fi
done
# Until the new list is written, the list names the earlier files and the new ones alike (with no
# sums, so that it does not pass as complete): a run stopped half way leaves none of them unowned.
{
    for file in "${!previously_installed[@]}" "${install_files[@]}"; do
        printf '%064d  %s\n' 0 "$file"
    done | LC_ALL=C sort -u -k2
} >"$manifest.partial"
mv "$manifest.partial" "$manifest"
for file in "${!previously_installed[@]}"; do
    rm -f "$sysroot/$file"
done
log "installing into $sysroot"
for file in "${install_files[@]}"; do
    mkdir -p "$(dirname "$sysroot/$file")"
    if [[ -L "$staged/$file" ]]; then
        ln -sfn "$(readlink "$staged/$file")" "$sysroot/$file"
    else
        install -m 644 "$staged/$file" "$sysroot/$file"
    fi
done
# Folders of an earlier run's files that are now empty (libpng16/ of another version, say).
for file in "${!previously_installed[@]}"; do
    dir="$(dirname "$sysroot/$file")"
    while [[ "$dir" != "$sysroot" && "$dir" == "$sysroot/"* ]] && rmdir "$dir" 2>/dev/null; do
        dir="$(dirname "$dir")"
    done
done
(cd "$sysroot" && sha256sum -- "${install_files[@]}") >"$manifest.partial"
mv "$manifest.partial" "$manifest"

# --- check ---------------------------------------------------------------------------------------

probe_exe="$(build_probe)"
expected_stamp "$png_version" "$jpeg_version" >"$stamp"
tree_is_complete verbose || die "the installation failed its own check"
rm -rf "$work_dir"
log "libpng $png_version and libjpeg-turbo $jpeg_version are installed in $sysroot:"
printf '  %s\n' "${install_files[@]}"
if [[ $check_with_wine -eq 1 ]]; then
    run_probe "$probe_exe"
fi
