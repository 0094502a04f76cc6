# quillstone_add_version_resource(<target>): the Windows version resource that Explorer's
# properties and hosts' plug-in managers show, from the project's version.
#
# The framework would write its own resource script with juceaide, which this build does not
# have; the object library it makes for the script is given ours instead, so that no step of the
# build needs juceaide.
function(quillstone_add_version_resource target)
    set(QUILLSTONE_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(QUILLSTONE_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(QUILLSTONE_RC_FILE_NAME "${QUILLSTONE_PRODUCT_NAME}.vst3")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionResource.rc.in" "${script}" @ONLY NEWLINE_STYLE UNIX)
    if(TARGET Quillstone_rc_lib)
        set_property(TARGET Quillstone_rc_lib PROPERTY SOURCES "${script}")
    else()
        target_sources(${target} PRIVATE "${script}")
    endif()
endfunction()
