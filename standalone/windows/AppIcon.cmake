# quillstone_app_icon(<out variable>): the standalone app's Windows icon, made at build time from
# the app's picture (packaging/quillstone.svg, the one the Linux desktop entry shows) at the sizes
# Explorer, the Start menu and the title bar ask for, by Debian's rsvg-convert and make-icon.py.
function(quillstone_app_icon out_variable)
    find_program(QUILLSTONE_RSVG_CONVERT rsvg-convert)
    if(NOT QUILLSTONE_RSVG_CONVERT)
        message(FATAL_ERROR "rsvg-convert is missing: run tools/install-deps.sh --windows")
    endif()
    find_program(QUILLSTONE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    set(picture "${PROJECT_SOURCE_DIR}/packaging/quillstone.svg")
    set(icon "${CMAKE_CURRENT_BINARY_DIR}/Quillstone.ico")
    set(pngs "")
    set(commands "")
    foreach(size 256 48 32 16)
        set(png "${CMAKE_CURRENT_BINARY_DIR}/app-icon-${size}.png")
        list(APPEND pngs "${png}")
        list(APPEND commands COMMAND "${QUILLSTONE_RSVG_CONVERT}" --width ${size} --height ${size} --keep-aspect-ratio
                                     --output "${png}" "${picture}")
    endforeach()
    add_custom_command(OUTPUT "${icon}"
        ${commands}
        COMMAND "${QUILLSTONE_PYTHON3}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make-icon.py" "${icon}" ${pngs}
        DEPENDS "${picture}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make-icon.py"
        VERBATIM)
    set(${out_variable} "${icon}" PARENT_SCOPE)
endfunction()
