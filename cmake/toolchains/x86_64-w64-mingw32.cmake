# Cross build for 64-bit Windows on Debian: Debian's MinGW-w64 GCC (the posix thread model, for
# std::thread) with the Windows headers and import libraries that tools/provision-mingw.sh puts
# in .cache/mingw-w64/root (Debian 13's mingw-w64-x86-64-dev and libz-mingw-w64-dev, on every
# release: Debian 12's headers lack Direct2D's d2d1_2.h and d2d1_3.h, which the framework's
# renderer includes). Programs that the build or the tests run go through Wine
# (tools/wine.sh).
#
#   cmake -S . -B build/windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(_quillstone_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(QUILLSTONE_MINGW_ROOT "${_quillstone_root}/.cache/mingw-w64/root" CACHE PATH
    "The Windows headers and libraries (tools/provision-mingw.sh)")
set(_quillstone_mingw_sysroot "${QUILLSTONE_MINGW_ROOT}/usr/x86_64-w64-mingw32")
if(NOT EXISTS "${_quillstone_mingw_sysroot}/include/d2d1_3.h")
    message(FATAL_ERROR "No Windows headers in ${QUILLSTONE_MINGW_ROOT}: run tools/provision-mingw.sh")
endif()

# The compiler's own headers stay (libstdc++ and GCC's), the Windows headers it was packaged with
# give way to the provisioned ones: every built-in include folder is dropped and named again in
# the compiler's order, with the provisioned Windows headers in the place of its own. Last come
# links that spell a few Windows headers as the framework does (Dbghelp.h), which matters on a
# file system that tells case apart.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=include
                OUTPUT_VARIABLE _quillstone_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=include-fixed
                OUTPUT_VARIABLE _quillstone_gcc_include_fixed OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine
                OUTPUT_VARIABLE _quillstone_gcc_machine OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_quillstone_cxx_include "${_quillstone_gcc_include}/c++")
if(NOT EXISTS "${_quillstone_cxx_include}/cstdlib")
    message(FATAL_ERROR "No libstdc++ headers in ${_quillstone_cxx_include}")
endif()
set(_quillstone_c_dirs "${_quillstone_gcc_include}" "${_quillstone_gcc_include_fixed}"
    "${_quillstone_mingw_sysroot}/include")
set(_quillstone_cxx_dirs "${_quillstone_cxx_include}" "${_quillstone_cxx_include}/${_quillstone_gcc_machine}"
    "${_quillstone_cxx_include}/backward" ${_quillstone_c_dirs})
set(_quillstone_c_flags "-nostdinc")
foreach(dir IN LISTS _quillstone_c_dirs)
    string(APPEND _quillstone_c_flags " -isystem ${dir}")
endforeach()
set(_quillstone_cxx_flags "-nostdinc")
foreach(dir IN LISTS _quillstone_cxx_dirs)
    string(APPEND _quillstone_cxx_flags " -isystem ${dir}")
endforeach()
string(APPEND _quillstone_c_flags " -idirafter ${QUILLSTONE_MINGW_ROOT}/casefold")
string(APPEND _quillstone_cxx_flags " -idirafter ${QUILLSTONE_MINGW_ROOT}/casefold")
set(CMAKE_C_FLAGS_INIT "${_quillstone_c_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_quillstone_cxx_flags}")
set(CMAKE_RC_FLAGS_INIT "-I ${_quillstone_mingw_sysroot}/include")

# The provisioned import libraries and start-up objects come before the compiler's own. (How the
# project's modules and programs are linked, statically and without a time stamp, is the top-level
# CMakeLists.txt's, so that a change of it reaches a configured build tree.)
set(_quillstone_link_flags "-B${_quillstone_mingw_sysroot}/lib/ -L${_quillstone_mingw_sysroot}/lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_quillstone_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_quillstone_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_quillstone_link_flags}")

set(CMAKE_FIND_ROOT_PATH "${_quillstone_mingw_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows descriptions, whose paths (/usr/x86_64-w64-mingw32/...) it
# finds under the provisioned root, not among this machine's own Windows headers.
set(ENV{PKG_CONFIG_LIBDIR} "${_quillstone_mingw_sysroot}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUILLSTONE_MINGW_ROOT}")

# Programs built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_quillstone_root}/tools/wine.sh")
