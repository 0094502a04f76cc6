# Cross build for arm64 (aarch64) on an x86-64 Debian: Debian's aarch64-linux-gnu cross compiler,
# the arm64 libraries of Debian's multiarch (dpkg --add-architecture arm64; tools/install-deps.sh
# --arm64 installs them), and qemu-user to run what the build runs: the framework's manifest
# helpers, which load the arm64 plug-in, the test discovery and the tests themselves.
#
#   cmake -S . -B build/arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 programs run on this machine through qemu. The arm64 C library of multiarch puts its
# loader at /lib/ld-linux-aarch64.so.1, where qemu finds it without a separate root.
find_program(QUILLSTONE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLSTONE_QEMU_AARCH64}")

# Headers and libraries are the system's, in their arm64 multiarch folders; programs run at build
# time are this machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads only the arm64 descriptions (and the architecture-independent ones).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
