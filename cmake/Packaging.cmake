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
# directory, so the paths are fixed rather than GNUInstallDirs' choice. Each rule's component is
# the Debian package whose install list (debian/*.install) claims what it installs.
include(cmake/DebianPackages.cmake)
set(_docdir share/doc/quillstone)

# The bundles' data as the build left them; their modules as targets, so that an install with
# --strip and the packages strip them like the program.
quillstone_package_of(_vst3 lib/vst3/Quillstone.vst3)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Quillstone_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION lib/vst3 COMPONENT ${_vst3} PATTERN "*.so" EXCLUDE)
install(TARGETS Quillstone_VST3 LIBRARY DESTINATION "lib/vst3/Quillstone.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux"
    COMPONENT ${_vst3})
quillstone_package_of(_presets share/vst3/presets/Kalyt/Quillstone)
install(DIRECTORY "${QUILLSTONE_VST3_PRESETS_DIR}/" DESTINATION share/vst3/presets/Kalyt/Quillstone
    COMPONENT ${_presets} FILES_MATCHING PATTERN "*.vstpreset")
quillstone_package_of(_lv2 lib/lv2/Quillstone.lv2)
install(DIRECTORY "$<TARGET_FILE_DIR:Quillstone_LV2>" DESTINATION lib/lv2 COMPONENT ${_lv2} PATTERN "*.so" EXCLUDE)
install(TARGETS Quillstone_LV2 LIBRARY DESTINATION lib/lv2/Quillstone.lv2 COMPONENT ${_lv2})
quillstone_package_of(_standalone bin/quillstone)
install(TARGETS Quillstone_Standalone RUNTIME DESTINATION bin COMPONENT ${_standalone}
    BUNDLE DESTINATION bin COMPONENT ${_standalone})
quillstone_package_of(_circuit bin/quillstone-circuit)
install(TARGETS quillstone-circuit RUNTIME DESTINATION bin COMPONENT ${_circuit})
quillstone_package_of(_host bin/quillstone-host)
install(TARGETS quillstone-host RUNTIME DESTINATION bin COMPONENT ${_host})
quillstone_package_of(_desktop share/applications/quillstone.desktop)
install(FILES packaging/quillstone.desktop DESTINATION share/applications COMPONENT ${_desktop})
quillstone_package_of(_icon share/icons/hicolor/scalable/apps/quillstone.svg)
install(FILES packaging/quillstone.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT ${_icon})

# Debian's machine-readable copyright file with the licence's full text, and the changelog kept
# compressed beside it: the source package's own (debian/), so that every package says the same.
set(_changelog "${PROJECT_BINARY_DIR}/packaging/changelog")
configure_file(debian/changelog "${_changelog}" COPYONLY)
add_custom_command(OUTPUT "${_changelog}.gz"
    COMMAND gzip -9 -n -f -k "${_changelog}"
    DEPENDS "${_changelog}"
    VERBATIM)
add_custom_target(quillstone_changelog ALL DEPENDS "${_changelog}.gz")
foreach(_file README.md LICENSE copyright changelog.gz)
    quillstone_package_of(_component "${_docdir}/${_file}")
endforeach()
install(FILES README.md LICENSE debian/copyright "${_changelog}.gz" DESTINATION "${_docdir}" COMPONENT ${_component})

# Manual pages, with the version filled in and compressed as Debian keeps them. A new page is one
# more name here.
set(_man_pages quillstone.1 quillstone-host.1 quillstone-circuit.1)
foreach(_page IN LISTS _man_pages)
    set(_man "${PROJECT_BINARY_DIR}/packaging/man/${_page}")
    configure_file("packaging/man/${_page}" "${_man}" @ONLY)
    add_custom_command(OUTPUT "${_man}.gz"
        COMMAND gzip -9 -n -f -k "${_man}"
        DEPENDS "${_man}"
        VERBATIM)
    list(APPEND _man_outputs "${_man}.gz")
    quillstone_package_of(_component "share/man/man1/${_page}.gz")
    install(FILES "${_man}.gz" DESTINATION share/man/man1 COMPONENT ${_component})
endforeach()
add_custom_target(quillstone_man_pages ALL DEPENDS ${_man_outputs})

# What each Debian package holds in its own documentation folder, as dh_installdocs,
# dh_installchangelogs and dh_compress leave it: the copyright file and the changelog, and the
# documents its debian/<package>.docs names, compressed as dh_compress compresses them (a file
# over 4 KiB, or a changelog or NEWS of any size, that is not a picture or already compressed). Only the packages hold these, so a
# plain install does not (EXCLUDE_FROM_ALL).
set(_dh_uncompressed "\\.(png|jpe?g|gif|svg|gz|pdf|css|js|html?)$")
foreach(_package IN LISTS quillstone_debian_packages)
    set(_packagedoc "share/doc/${_package}")
    install(FILES debian/copyright "${_changelog}.gz" DESTINATION "${_packagedoc}"
        COMPONENT ${_package} EXCLUDE_FROM_ALL)
    foreach(_doc IN LISTS quillstone_debian_${_package}_DOCS)
        set(_source "${PROJECT_SOURCE_DIR}/${_doc}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_source}")
        if(IS_DIRECTORY "${_source}")
            file(GLOB_RECURSE _inside "${_source}/*")
            foreach(_file IN LISTS _inside)
                file(SIZE "${_file}" _size)
                if(_size GREATER 4096 AND NOT _file MATCHES "${_dh_uncompressed}")
                    message(FATAL_ERROR "${_file} would be compressed in the Debian package: give it a folder rule of its own")
                endif()
            endforeach()
            install(DIRECTORY "${_source}" DESTINATION "${_packagedoc}" COMPONENT ${_package} EXCLUDE_FROM_ALL)
            continue()
        endif()
        file(SIZE "${_source}" _size)
        get_filename_component(_name "${_doc}" NAME)
        if((_size GREATER 4096 OR _name MATCHES "^(changelog|NEWS)") AND NOT _doc MATCHES "${_dh_uncompressed}")
            set(_compressed "${PROJECT_BINARY_DIR}/packaging/${_package}/${_name}")
            configure_file("${_source}" "${_compressed}" COPYONLY)
            add_custom_command(OUTPUT "${_compressed}.gz"
                COMMAND gzip -9 -n -f -k "${_compressed}"
                DEPENDS "${_compressed}"
                VERBATIM)
            list(APPEND _compressed_docs "${_compressed}.gz")
            install(FILES "${_compressed}.gz" DESTINATION "${_packagedoc}" COMPONENT ${_package} EXCLUDE_FROM_ALL)
        else()
            install(FILES "${_source}" DESTINATION "${_packagedoc}" COMPONENT ${_package} EXCLUDE_FROM_ALL)
        endif()
    endforeach()
endforeach()
add_custom_target(quillstone_package_docs ALL DEPENDS ${_compressed_docs})

# ---- packages -----------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME quillstone)
set(CPACK_PACKAGE_VENDOR "Kalyt")
set(CPACK_PACKAGE_CONTACT "Kalyt <support@kalyt.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kalyt.example")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")

# One .deb per package of debian/control, each with that package's fields; what no package holds
# (debian/not-installed) is in none.
set(CPACK_COMPONENTS_ALL ${quillstone_debian_packages})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kalyt <support@kalyt.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kalyt.example")
foreach(_package IN LISTS quillstone_debian_packages)
    string(TOUPPER "${_package}" _upper)
    set(CPACK_DEBIAN_${_upper}_PACKAGE_NAME "${_package}")
    set(CPACK_DEBIAN_${_upper}_DESCRIPTION "${quillstone_debian_${_package}_DESCRIPTION}")
    foreach(_field DEPENDS BREAKS REPLACES SUGGESTS ENHANCES)
        set(CPACK_DEBIAN_${_upper}_PACKAGE_${_field} "${quillstone_debian_${_package}_${_field}}")
    endforeach()
    if(quillstone_debian_${_package}_ARCHITECTURE STREQUAL "all")
        set(CPACK_DEBIAN_${_upper}_PACKAGE_ARCHITECTURE all)
        set(CPACK_DEBIAN_${_upper}_PACKAGE_SHLIBDEPS OFF)
    else()
        set(CPACK_DEBIAN_${_upper}_PACKAGE_SHLIBDEPS ON)
    endif()
endforeach()
set(CPACK_ARCHIVE_FILE_NAME "quillstone-${PROJECT_VERSION}-Linux")
# A cross build (cmake/toolchains) packages for the machine it builds for, not the one it runs on,
# which is what CPack would ask dpkg for.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_PACKAGE_FILE_NAME "quillstone-${PROJECT_VERSION}-Linux-aarch64")
    set(CPACK_ARCHIVE_FILE_NAME "quillstone-${PROJECT_VERSION}-Linux-aarch64")
endif()
# The archive holds the files of all the packages together, under usr/.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
