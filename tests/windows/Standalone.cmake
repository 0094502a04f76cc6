# Quillstone.exe under Wine, on the X display the suite runs on (standalone.sh says what it checks):
# eight starts of the app, each in its own time on a busy machine, hence the long deadline.
# With this machine's Linux build named (QUILLSTONE_REFERENCE_HOST), the Linux tests' judge of a
# panel in a window looks at what the app shows too.
set(_quillstone_panel_judge "")
if(QUILLSTONE_REFERENCE_HOST)
    get_filename_component(_reference_build "${QUILLSTONE_REFERENCE_HOST}" DIRECTORY)
    get_filename_component(_reference_build "${_reference_build}/../.." ABSOLUTE)
    if(EXISTS "${_reference_build}/tests/modules/quillstone_panel_in_window")
        set(_quillstone_panel_judge "${_reference_build}/tests/modules/quillstone_panel_in_window")
    endif()
endif()
add_test(NAME windows.standalone_app
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/standalone.sh $<TARGET_FILE:Quillstone_Standalone>
            "${CMAKE_CROSSCOMPILING_EMULATOR}" ${_quillstone_panel_judge})
set_tests_properties(windows.standalone_app PROPERTIES
    LABELS windows TIMEOUT 900 SKIP_REGULAR_EXPRESSION "SKIPPED: no X display"
    ${QUILLSTONE_DISPLAY_LOCK})
