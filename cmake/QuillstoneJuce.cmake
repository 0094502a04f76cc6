# JUCE for the plug-in and the programs that host it.
#
# QUILLSTONE_JUCE_DIR names the JUCE 8 to build with, either
#   - a JUCE source tree (its CMakeLists.txt and modules/), added with add_subdirectory, or
#   - an installed JUCE package prefix (holding lib/.../cmake/JUCE-*/JUCEConfig.cmake), or that
#     cmake directory itself, loaded with find_package.
# The default is the tree that tools/provision-juce.sh unpacks from Debian's juce-modules-source
# (for the Windows build, the one that tools/provision-juce.sh --windows mends for MinGW as well).
#
# Targets that use JUCE call quillstone_use_juce(<target> [CODECS]) after creating the target.

include_guard(GLOBAL)

get_filename_component(_quillstone_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(QUILLSTONE_WINDOWS)
    set(QUILLSTONE_JUCE_DIR "${_quillstone_root}/.cache/juce-windows/root/usr" CACHE PATH
        "JUCE 8 to build with: a JUCE source tree or an installed JUCE package prefix")
    set(_quillstone_juce_hint
        "Run tools/provision-juce.sh --windows, or set QUILLSTONE_JUCE_DIR to a JUCE 8 source tree or install prefix.")
else()
    set(QUILLSTONE_JUCE_DIR "${_quillstone_root}/.cache/juce/root/usr" CACHE PATH
        "JUCE 8 to build with: a JUCE source tree or an installed JUCE package prefix")
    set(_quillstone_juce_hint
        "Run tools/provision-juce.sh, or set QUILLSTONE_JUCE_DIR to a JUCE 8 source tree or install prefix.")
endif()

if(NOT IS_DIRECTORY "${QUILLSTONE_JUCE_DIR}")
    message(FATAL_ERROR "No JUCE at QUILLSTONE_JUCE_DIR=${QUILLSTONE_JUCE_DIR}. ${_quillstone_juce_hint}")
endif()

if(EXISTS "${QUILLSTONE_JUCE_DIR}/CMakeLists.txt" AND IS_DIRECTORY "${QUILLSTONE_JUCE_DIR}/modules/juce_core")
    add_subdirectory("${QUILLSTONE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/_juce")
    set(_quillstone_juce_modules "${QUILLSTONE_JUCE_DIR}/modules")
else()
    # JUCE_DIR is cached by find_package: forget it when QUILLSTONE_JUCE_DIR has changed.
    if(DEFINED _QUILLSTONE_JUCE_DIR_FOUND AND NOT _QUILLSTONE_JUCE_DIR_FOUND STREQUAL QUILLSTONE_JUCE_DIR)
        unset(JUCE_DIR CACHE)
    endif()
    # No version is asked for: the package's version file accepts only its exact version.
    # The major version is checked below instead.
    # The package keeps its CMake files under lib/<the build machine's triplet>: a cross build,
    # which looks under the target's triplet, is shown them too (they hold no machine code once
    # tools/provision-juce.sh has removed the prebuilt helpers).
    file(GLOB _quillstone_juce_config_dirs LIST_DIRECTORIES true "${QUILLSTONE_JUCE_DIR}/lib/*/cmake/JUCE-*")
    find_package(JUCE CONFIG QUIET PATHS "${QUILLSTONE_JUCE_DIR}" ${_quillstone_juce_config_dirs} NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    if(NOT JUCE_FOUND)
        message(FATAL_ERROR "No JUCEConfig.cmake under QUILLSTONE_JUCE_DIR=${QUILLSTONE_JUCE_DIR}. "
            "${_quillstone_juce_hint}")
    endif()
    set(_QUILLSTONE_JUCE_DIR_FOUND "${QUILLSTONE_JUCE_DIR}" CACHE INTERNAL "")
    set(_quillstone_juce_modules "${JUCE_MODULES_DIR}")
endif()

if(NOT TARGET juce::juce_audio_processors OR NOT COMMAND juce_add_plugin)
    message(FATAL_ERROR "QUILLSTONE_JUCE_DIR=${QUILLSTONE_JUCE_DIR} did not provide JUCE's modules "
        "and CMake functions. ${_quillstone_juce_hint}")
endif()

# The version the modules themselves declare, whichever way JUCE was found.
set(_quillstone_juce_header "${_quillstone_juce_modules}/juce_core/system/juce_StandardHeader.h")
if(NOT EXISTS "${_quillstone_juce_header}")
    message(FATAL_ERROR "Cannot find ${_quillstone_juce_header}. ${_quillstone_juce_hint}")
endif()
file(STRINGS "${_quillstone_juce_header}" _quillstone_juce_version_lines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+[0-9]+")
set(QUILLSTONE_JUCE_VERSION "")
foreach(_part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    string(REGEX MATCH "JUCE_${_part}[ \t]+([0-9]+)" _match "${_quillstone_juce_version_lines}")
    if(NOT _match)
        message(FATAL_ERROR "Cannot read JUCE_${_part} from ${_quillstone_juce_header}")
    endif()
    list(APPEND QUILLSTONE_JUCE_VERSION "${CMAKE_MATCH_1}")
endforeach()
string(REPLACE ";" "." QUILLSTONE_JUCE_VERSION "${QUILLSTONE_JUCE_VERSION}")
if(QUILLSTONE_JUCE_VERSION VERSION_LESS 8)
    message(FATAL_ERROR "JUCE ${QUILLSTONE_JUCE_VERSION} at ${QUILLSTONE_JUCE_DIR} is too old: JUCE 8 or newer "
        "is needed. ${_quillstone_juce_hint}")
endif()
message(STATUS "Quillstone: JUCE ${QUILLSTONE_JUCE_VERSION} from ${QUILLSTONE_JUCE_DIR}")

# ---- options shared by every target that uses JUCE ------------------------------------------------

# No web browser component and no curl: JUCE would otherwise need the GTK, WebKit and curl
# development headers, and nothing here uses them.
add_library(quillstone_juce_options INTERFACE)
target_compile_definitions(quillstone_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0)
# On Windows no Windows Media codecs either: nothing here reads compressed audio, and MinGW-w64's
# headers lack some of their error codes. The framework targets Windows 10 and uses the Direct2D
# and DirectWrite interfaces of its 2018 release where Windows has them (asking for each at run
# time); MinGW-w64's headers declare those only when told that release (NTDDI_WIN10_RS5), while
# they would take Windows 10's first release from the framework's _WIN32_WINNT.
if(QUILLSTONE_WINDOWS)
    target_compile_definitions(quillstone_juce_options INTERFACE JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        NTDDI_VERSION=0x0A000006)
endif()

# Upstream JUCE compiles its own copies of zlib, libpng, libjpeg, FLAC and Ogg Vorbis. Debian's
# juce-modules-source removes them and makes juce_core.h use the system's libraries, which then
# have to be linked: zlib for juce_core, libpng and libjpeg for juce_graphics, the codecs for
# juce_audio_formats (and so juce_dsp) unless they are switched off. The package's CMake links
# zlib, and libpng and libjpeg only for targets made with juce_add_plugin and its kin, not for a
# plain executable that links JUCE modules (a test, say). A missing library fails the link of an
# executable or a plug-in (JUCE links plug-ins with --no-undefined); a shared library linked
# without that flag would link and then fail when loaded.
find_package(PkgConfig REQUIRED)

set(_quillstone_juce_bundled_code
    juce_core/zip/zlib/zlib.h
    juce_graphics/image_formats/pnglib/png.h
    juce_graphics/image_formats/jpglib/jpeglib.h
    juce_audio_formats/codecs/flac/all.h
    juce_audio_formats/codecs/oggvorbis/vorbisenc.h)
set(QUILLSTONE_JUCE_SYSTEM_LIBRARIES OFF)
foreach(_file IN LISTS _quillstone_juce_bundled_code)
    if(NOT EXISTS "${_quillstone_juce_modules}/${_file}")
        set(QUILLSTONE_JUCE_SYSTEM_LIBRARIES ON)
    endif()
endforeach()

add_library(quillstone_juce_codecs INTERFACE)
if(QUILLSTONE_JUCE_SYSTEM_LIBRARIES)
    message(STATUS "Quillstone: this JUCE uses the system's zlib, libpng, libjpeg and audio codecs")
    # Static libraries (the Windows build's) link in the order named: libpng's users before zlib.
    pkg_check_modules(QUILLSTONE_JUCE_BASE_LIBS REQUIRED IMPORTED_TARGET GLOBAL libpng libjpeg zlib)
    target_link_libraries(quillstone_juce_options INTERFACE PkgConfig::QUILLSTONE_JUCE_BASE_LIBS)
    # No codec libraries are built for Windows; no target of its build asks for them.
    if(NOT QUILLSTONE_WINDOWS)
        pkg_check_modules(QUILLSTONE_JUCE_CODEC_LIBS REQUIRED IMPORTED_TARGET GLOBAL
            flac vorbis vorbisenc vorbisfile ogg)
        target_link_libraries(quillstone_juce_codecs INTERFACE PkgConfig::QUILLSTONE_JUCE_CODEC_LIBS)
    endif()
endif()

# quillstone_use_juce(<target> [CODECS])
#   Gives <target> the shared JUCE options. Without CODECS, JUCE's FLAC and Ogg Vorbis formats are
#   compiled out, so the target does not depend on those libraries (WAV and AIFF stay available).
#   With CODECS they are kept and linked. The options are PUBLIC so that a plug-in's format
#   wrappers, which link its shared-code target, are compiled with the same settings.
function(quillstone_use_juce target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "CODECS" "" "")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quillstone_use_juce: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    target_link_libraries(${target} PUBLIC quillstone_juce_options)
    if(ARG_CODECS AND QUILLSTONE_WINDOWS)
        message(FATAL_ERROR "quillstone_use_juce(${target} CODECS): the Windows build has no codec libraries")
    elseif(ARG_CODECS)
        target_link_libraries(${target} PUBLIC quillstone_juce_codecs)
    else()
        target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    endif()
endfunction()

# ---- the framework, compiled once per build tree ---------------------------------------------------

# quillstone_juce is every framework module that the plug-in and our host use, compiled once into
# one static library that both link (through it the format modules, the host program, the tests
# and the benchmarks), with the same options for both. The plug-in's settings hold for it: hidden
# symbols and no unique symbols, as for all code that goes into a module, and the standalone app's
# JACK client is called by the product's name.
#
# One module's options cannot agree: juce_audio_processors, compiled with the VST3 hosting that our
# host needs (JUCE_PLUGINHOST_VST3=1), would put a VST3 host, the VST3 SDK's hosting classes
# with it, into every plug-in we ship. Its sources (and only its: about a sixth of the framework's
# compile time) are therefore left out here and compiled twice: for the plug-in without hosting
# (in its shared code, processor/) and for the host with it (tools/host/).
#
# A source's properties belong to the folder of the target that compiles it: so each of the three
# folders that compile framework sources (this top one, processor/ and tools/host/) says which of
# them it leaves to the others, with quillstone_juce_sources_elsewhere().
#
# JUCE's modules are interface libraries that add their sources to whatever links them. Linked
# PRIVATE here they are compiled into this library only; their include directories and
# definitions are passed on explicitly, so that every user sees the same configuration.
set(QUILLSTONE_PRODUCT_NAME "Quillstone")
add_library(quillstone_juce STATIC)
target_link_libraries(quillstone_juce PRIVATE
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_recommended_config_flags)
target_compile_definitions(quillstone_juce PUBLIC
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
if(NOT QUILLSTONE_WINDOWS)
    target_compile_definitions(quillstone_juce PUBLIC
        JUCE_JACK=1
        "JUCE_JACK_CLIENT_NAME=\"${QUILLSTONE_PRODUCT_NAME}\"")
endif()
set_target_properties(quillstone_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(quillstone_juce INTERFACE $<TARGET_PROPERTY:quillstone_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quillstone_juce INTERFACE $<TARGET_PROPERTY:quillstone_juce,COMPILE_DEFINITIONS>)
target_compile_features(quillstone_juce PUBLIC cxx_std_17)
# MSVC links the framework's Windows libraries by the names its sources give (#pragma comment),
# which MinGW-w64's linker does not read: they are named here (their DLLs are Windows' own; sapi,
# dxguid, ksuser (the audio devices' sample format GUIDs) and uuid are static).
if(QUILLSTONE_WINDOWS)
    target_link_libraries(quillstone_juce PUBLIC
        advapi32 comctl32 comdlg32 d2d1 d3d11 dbghelp dcomp dwmapi dwrite dxgi dxguid gdi32 imm32
        kernel32 ksuser ole32 oleaut32 rpcrt4 sapi setupapi shell32 shlwapi user32 uuid version vfw32
        wininet winmm ws2_32)
endif()
# A build whose framework library and the code that links it disagree on a setting that changes
# what the compiled code is (a sanitizer, NDEBUG, the optimiser, VST3 hosting in the plug-in's
# framework) is caught by a test: the library says how it was compiled
# (cmake/framework/FrameworkBuildFlags.cpp), and the tests compare that with how they were.
target_sources(quillstone_juce PRIVATE
    "${_quillstone_root}/cmake/framework/FrameworkBuildFlags.cpp"
    "${_quillstone_root}/cmake/framework/FrameworkBuildFlags.h")
target_include_directories(quillstone_juce PUBLIC "${_quillstone_root}/cmake/framework")
quillstone_use_juce(quillstone_juce)
quillstone_module_code(quillstone_juce)

# The framework's own sources, the plug-in client's format wrappers apart, and those of
# juce_audio_processors among them.
file(GLOB QUILLSTONE_JUCE_FRAMEWORK_SOURCES
    "${_quillstone_juce_modules}/juce_*/juce_*.cpp" "${_quillstone_juce_modules}/juce_*/juce_*.c")
list(FILTER QUILLSTONE_JUCE_FRAMEWORK_SOURCES EXCLUDE REGEX "/juce_audio_plugin_client/")
set(QUILLSTONE_JUCE_AUDIO_PROCESSORS_SOURCES ${QUILLSTONE_JUCE_FRAMEWORK_SOURCES})
list(FILTER QUILLSTONE_JUCE_AUDIO_PROCESSORS_SOURCES INCLUDE REGEX "/juce_audio_processors/")

# quillstone_juce_sources_elsewhere(<target> ALL_BUT_AUDIO_PROCESSORS|AUDIO_PROCESSORS): the
# framework's modules link their sources into every target that links them, and through
# juce_add_plugin's own links the plug-in's shared code gets them all. In the target's folder, the
# named sources are not compiled: quillstone_juce compiles all but juce_audio_processors, and the
# plug-in's shared code and the host library compile juce_audio_processors each.
function(quillstone_juce_sources_elsewhere target which)
    if(which STREQUAL "AUDIO_PROCESSORS")
        set(sources ${QUILLSTONE_JUCE_AUDIO_PROCESSORS_SOURCES})
    elseif(which STREQUAL "ALL_BUT_AUDIO_PROCESSORS")
        set(sources ${QUILLSTONE_JUCE_FRAMEWORK_SOURCES})
        list(REMOVE_ITEM sources ${QUILLSTONE_JUCE_AUDIO_PROCESSORS_SOURCES})
    else()
        message(FATAL_ERROR "quillstone_juce_sources_elsewhere: ${which}?")
    endif()
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
quillstone_juce_sources_elsewhere(quillstone_juce AUDIO_PROCESSORS)

# The oversampler's half-band design and its latency come out of tan, sin, cos, log, pow and atan2,
# which each C runtime rounds in its own way: through the mend oversampler-design.patch the
# framework takes ours (numeric/PortableMath.h, correctly rounded, the same bits everywhere). Only
# the file that compiles the design sees our numeric headers.
set_source_files_properties("${_quillstone_juce_modules}/juce_dsp/juce_dsp.cpp" TARGET_DIRECTORY quillstone_juce PROPERTIES
    COMPILE_DEFINITIONS "JUCE_DSP_DESIGN_MATHS_HEADER=\"numeric/PortableMath.h\";JUCE_DSP_DESIGN_MATHS_NAMESPACE=quillstone::portable"
    INCLUDE_DIRECTORIES "${PROJECT_BINARY_DIR}/dsp-layer-include/numeric")

# ---- the framework's mends -------------------------------------------------------------------------

# tools/juce-patches mends faults in the framework's format wrappers, which go into the modules we
# ship (tools/provision-juce.sh applies them). A JUCE without them builds modules that a host can
# crash, so the build refuses it. Each entry: a file under the modules and the mark its patch leaves.
set(_quillstone_juce_mends
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|Quillstone mend (overlong-blocks)|vst3-overlong-blocks.patch"
    "juce_audio_processors/format_types/juce_VST3Common.h|Quillstone mend (overlong-blocks)|vst3-overlong-blocks.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|Quillstone mend (overlong-runs)|lv2-overlong-runs.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|Quillstone mend (teardown-lock)|lv2-teardown-lock.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|Quillstone mend (inline-display)|lv2-inline-display.patch"
    "juce_audio_plugin_client/LV2/juce_LV2InlineDisplay.h|Quillstone mend (inline-display)|lv2-inline-display.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|Quillstone mend (lv2-description)|lv2-description.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|Quillstone mend (host-scale)|vst3-ui-host-scale.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp|Quillstone mend (host-scale-at-attach)|vst3-ui-host-scale.patch"
    "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp|Quillstone mend (host-scale)|lv2-ui-host-scale.patch"
    "juce_dsp/filter_design/juce_DesignMaths.h|Quillstone mend (oversampler-design)|oversampler-design.patch"
    "juce_dsp/filter_design/juce_FilterDesign.cpp|Quillstone mend (oversampler-design)|oversampler-design.patch"
    "juce_dsp/processors/juce_Oversampling.cpp|Quillstone mend (oversampler-design)|oversampler-design.patch")
# The Windows build's framework also carries the mends that let MinGW-w64 compile it
# (tools/juce-patches/windows); the Linux builds' does not, and must not.
set(_quillstone_windows_mends
    "juce_core/system/juce_TargetPlatform.h|Quillstone mend (mingw)|windows/mingw-core.patch"
    "juce_core/system/juce_StandardHeader.h|Quillstone mend (mingw)|windows/mingw-core.patch"
    "juce_core/text/juce_String.cpp|Quillstone mend (mingw)|windows/mingw-core.patch"
    "juce_core/native/juce_SystemStats_windows.cpp|Quillstone mend (mingw)|windows/mingw-core.patch"
    "juce_core/system/juce_CompilerWarnings.h|Quillstone mend (mingw)|windows/mingw-core.patch"
    "juce_graphics/image_formats/juce_JPEGLoader.cpp|Quillstone mend (mingw)|windows/mingw-jpeg-boolean.patch"
    "juce_graphics/native/juce_Direct2DGraphicsContext_windows.cpp|Quillstone mend (mingw)|windows/mingw-glyph-formats.patch"
    "juce_graphics/native/juce_Direct2DResources_windows.cpp|Quillstone mend (mingw)|windows/mingw-dxgi-uuids.patch"
    "juce_events/native/juce_Messaging_windows.cpp|Quillstone mend (message-window-close)|windows/message-window-close.patch"
    "juce_gui_basics/juce_gui_basics.cpp|Quillstone mend (mingw)|windows/mingw-ui-automation.patch"
    "juce_gui_basics/native/juce_VBlank_windows.cpp|Quillstone mend (vblank-fallback)|windows/vblank-fallback.patch"
    "juce_graphics/native/juce_Direct2DHwndContext_windows.h|Quillstone mend (software-renderer-fallback)|windows/software-renderer-fallback.patch"
    "juce_graphics/native/juce_Direct2DHwndContext_windows.cpp|Quillstone mend (software-renderer-fallback)|windows/software-renderer-fallback.patch"
    "juce_gui_basics/native/juce_Windowing_windows.cpp|Quillstone mend (software-renderer-fallback)|windows/software-renderer-fallback.patch"
    "juce_graphics/native/juce_DirectWriteTypeface_windows.cpp|Quillstone mend (wine-default-fonts)|windows/wine-default-fonts.patch")
if(QUILLSTONE_WINDOWS)
    list(APPEND _quillstone_juce_mends ${_quillstone_windows_mends})
endif()
foreach(_mend IN LISTS _quillstone_juce_mends)
    string(REPLACE "|" ";" _mend "${_mend}")
    list(GET _mend 0 _file)
    list(GET _mend 1 _mark)
    list(GET _mend 2 _patch)
    set(_found -1)
    if(EXISTS "${_quillstone_juce_modules}/${_file}")
        file(READ "${_quillstone_juce_modules}/${_file}" _text)
        string(FIND "${_text}" "${_mark}" _found)
    endif()
    if(_found EQUAL -1)
        message(FATAL_ERROR "${_quillstone_juce_modules}/${_file} lacks a mend this build needs. Apply "
            "it with: patch -p1 -d ${_quillstone_juce_modules} < ${_quillstone_root}/tools/juce-patches/${_patch}")
    endif()
endforeach()
if(NOT QUILLSTONE_WINDOWS)
    file(READ "${_quillstone_juce_modules}/juce_core/system/juce_TargetPlatform.h" _text)
    string(FIND "${_text}" "Quillstone mend (mingw)" _found)
    if(NOT _found EQUAL -1)
        message(FATAL_ERROR "${_quillstone_juce_modules} carries the Windows build's mends: the Linux "
            "builds compile the framework without them (tools/provision-juce.sh, without --windows)")
    endif()
endif()
