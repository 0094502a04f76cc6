# quillstone_add_version_resource(<target> <file name> <DLL|APP> [ICON <file.ico>]): the Windows
# version resource that Explorer's properties and hosts' plug-in managers show, from the project's
# version: one for the VST3 module ("Quillstone.vst3", a DLL) and one for the standalone app
# ("Quillstone.exe", with its icon, which Explorer, the Start menu and its window show).
#
# The framework would write its own resource script with juceaide, which this build does not
# have, into an object library that every format of the plug-in links: that library is given an
# empty source instead (the resource compiler takes no script without resources), so that no step
# of the build needs juceaide, and each target compiles its own.
function(quillstone_add_version_resource target file_name file_type)
    cmake_parse_arguments(PARSE_ARGV 3 ARG "" "ICON" "")
    set(QUILLSTONE_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(QUILLSTONE_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(QUILLSTONE_RC_FILE_NAME "${file_name}")
    set(QUILLSTONE_RC_FILE_TYPE "VFT_${file_type}")
    set(QUILLSTONE_RC_ICON "")
    if(ARG_ICON)
        set(QUILLSTONE_RC_ICON "1 ICON \"${ARG_ICON}\"")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionResource.rc.in" "${script}" @ONLY NEWLINE_STYLE UNIX)
    target_sources(${target} PRIVATE "${script}")
    if(ARG_ICON)
        set_source_files_properties("${script}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${ARG_ICON}")
    endif()
    if(TARGET Quillstone_rc_lib)
        set(none "${CMAKE_CURRENT_BINARY_DIR}/no_resources.cpp")
        file(WRITE "${none}" "// The formats' resources are each target's own (processor/windows/VersionResource.cmake).\n")
        set_property(TARGET Quillstone_rc_lib PROPERTY SOURCES "${none}")
    endif()
endfunction()
