# Installation and packages.
#
#   cmake --install build/release [--prefix P]      (P defaults to /usr/local)
#     P/lib/vst3/Quillstone.vst3                     the VST3 bundle
#     P/lib/lv2/Quillstone.lv2                       the LV2 bundle
#     P/bin/quillstone                               the standalone application
#     P/bin/quillstone-circuit                       the network as a SPICE netlist, and its response
#     P/bin/quillstone-host                          the headless VST3 host (tools/host)
#     P/share/applications/quillstone.desktop        its desktop entry
#     P/share/icons/hicolor/scalable/apps/quillstone.svg
#     P/share/doc/quillstone/                        README.md, LICENSE and copyright
#     P/share/man/man1/                              quillstone.1.gz, quillstone-host.1.gz, quillstone-circuit.1.gz
#
#   cmake --build build/release --target package   (or tools/package.sh)
#     quillstone_<version>_<arch>.deb and quillstone-<version>-Linux.tar.gz of the same tree, under /usr

# Plug-in hosts look in lib/vst3 and lib/lv2 of /usr and /usr/local, never in a multiarch
# directory, so the paths are fixed rather than GNUInstallDirs' choice.
set(_docdir share/doc/quillstone)

# The bundles' data as the build left them; their modules as targets, so that an install with
# --strip and the packages strip them like the program.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Quillstone_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION lib/vst3 PATTERN "*.so" EXCLUDE)
install(TARGETS Quillstone_VST3 LIBRARY DESTINATION "lib/vst3/Quillstone.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux")
install(DIRECTORY "$<TARGET_FILE_DIR:Quillstone_LV2>" DESTINATION lib/lv2 PATTERN "*.so" EXCLUDE)
install(TARGETS Quillstone_LV2 LIBRARY DESTINATION lib/lv2/Quillstone.lv2)
install(TARGETS Quillstone_Standalone RUNTIME DESTINATION bin BUNDLE DESTINATION bin)
install(TARGETS quillstone-circuit RUNTIME DESTINATION bin)
install(FILES packaging/quillstone.desktop DESTINATION share/applications)
install(FILES packaging/quillstone.svg DESTINATION share/icons/hicolor/scalable/apps)

# Debian's machine-readable copyright file with the licence's full text, and the changelog kept
# compressed beside it: the source package's own (debian/), so that every package says the same.
install(FILES README.md LICENSE debian/copyright DESTINATION "${_docdir}")
set(_changelog "${PROJECT_BINARY_DIR}/packaging/changelog")
configure_file(debian/changelog "${_changelog}" COPYONLY)
add_custom_command(OUTPUT "${_changelog}.gz"
    COMMAND gzip -9 -n -f -k "${_changelog}"
    DEPENDS "${_changelog}"
    VERBATIM)
add_custom_target(quillstone_changelog ALL DEPENDS "${_changelog}.gz")
install(FILES "${_changelog}.gz" DESTINATION "${_docdir}")

# Manual pages, with the version filled in and compressed as Debian keeps them. A new page is one
# more name here.
set(_man_pages quillstone.1 quillstone-host.1 quillstone-circuit.1)
set(_man_outputs "")
foreach(_page IN LISTS _man_pages)
    set(_man "${PROJECT_BINARY_DIR}/packaging/man/${_page}")
    configure_file("packaging/man/${_page}" "${_man}" @ONLY)
    add_custom_command(OUTPUT "${_man}.gz"
        COMMAND gzip -9 -n -f -k "${_man}"
        DEPENDS "${_man}"
        VERBATIM)
    list(APPEND _man_outputs "${_man}.gz")
endforeach()
add_custom_target(quillstone_man_pages ALL DEPENDS ${_man_outputs})
install(FILES ${_man_outputs} DESTINATION share/man/man1)

# ---- packages -----------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME quillstone)
set(CPACK_PACKAGE_VENDOR "Kalyt")
set(CPACK_PACKAGE_CONTACT "Kalyt <support@kalyt.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "passive program equaliser plug-in (VST3, LV2, standalone)")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kalyt.example")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kalyt <support@kalyt.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kalyt.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillstone simulates a passive program equaliser: low-frequency boost and
attenuation, a high-frequency boost with bandwidth and a high-frequency
attenuation, each at switched frequencies, followed by an amplifier output
stage with mild saturation and optional analog noise.
.
This package holds the VST3 plug-in in /usr/lib/vst3, the LV2 plug-in in
/usr/lib/lv2 and the standalone application quillstone.")
set(CPACK_ARCHIVE_FILE_NAME "quillstone-${PROJECT_VERSION}-Linux")
# A cross build (cmake/toolchains) packages for the machine it builds for, not the one it runs on,
# which is what CPack would ask dpkg for.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_PACKAGE_FILE_NAME "quillstone-${PROJECT_VERSION}-Linux-aarch64")
endif()
# The archive holds the same tree as the package, under usr/.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
