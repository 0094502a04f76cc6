# The Windows module's editor under Wine, on the X display the suite runs on (tools/test.sh gives
# the Windows suite a virtual one, tools/virtual-display.sh, when there is no DISPLAY): painted whole
# by the framework's software renderer, since Wine's Direct2D cannot present to a window, and
# closed again without a hang, since Wine has no vertical blank to wait for (the mends
# tools/juce-patches/windows/software-renderer-fallback.patch and vblank-fallback.patch).
#
# The tests that open windows share the one display with every other that does, and read back what
# the screen shows at their window's place: they hold the Linux suite's lock (tests/CMakeLists.txt).
if(NOT DEFINED QUILLSTONE_DISPLAY_LOCK)
    set(QUILLSTONE_DISPLAY_LOCK RESOURCE_LOCK shared_x_display)
endif()
math(EXPR _quillstone_editor_timeout "60 * ${QUILLSTONE_TEST_TIME_SCALE}")

# The judge of a picture that quillstone-host.exe wrote: the Linux tests' own judge of the panel
# (tests/support/PanelPicture.cpp, which needs only the pixel type of tools/x11/WindowCapture.h),
# and, given the Linux host's picture, a comparison with it.
add_executable(quillstone_editor_picture
    ${CMAKE_CURRENT_LIST_DIR}/EditorPicture.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/PanelPicture.cpp)
target_include_directories(quillstone_editor_picture PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tools/x11)
target_link_libraries(quillstone_editor_picture PRIVATE quillstone_host_lib)
target_compile_options(quillstone_editor_picture PRIVATE -Wall -Wextra -Wshadow)

# quillstone-host.exe screenshot at each scale of the table: it writes the panel whole, at its
# scaled size, and ends. With this machine's Linux build named (QUILLSTONE_REFERENCE_HOST and
# QUILLSTONE_REFERENCE_VST3, tests/windows/CMakeLists.txt), the picture also shows what the Linux
# host's does, the lettering included (in the face the Linux build takes: wine-default-fonts.patch).
foreach(_case "1|980x430" "1.5|1470x645")
    string(REPLACE "|" ";" _case "${_case}")
    list(GET _case 0 _scale)
    list(GET _case 1 _size)
    string(REPLACE "." "_" _name "${_scale}")
    add_test(NAME windows.editor_screenshot_holds_the_whole_panel_at_${_name}
        COMMAND ${CMAKE_COMMAND}
                "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                "-DHOST=$<TARGET_FILE:quillstone-host>" "-DBUNDLE=$<TARGET_FILE_DIR:Quillstone_VST3>/../.."
                "-DJUDGE=$<TARGET_FILE:quillstone_editor_picture>" -DSCALE=${_scale} -DSIZE=${_size}
                "-DREFERENCE_HOST=${QUILLSTONE_REFERENCE_HOST}" "-DREFERENCE_VST3=${QUILLSTONE_REFERENCE_VST3}"
                "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/editor-pictures"
                -P ${CMAKE_CURRENT_LIST_DIR}/EditorScreenshot.cmake)
    set_tests_properties(windows.editor_screenshot_holds_the_whole_panel_at_${_name} PROPERTIES
        LABELS windows TIMEOUT ${_quillstone_editor_timeout} SKIP_REGULAR_EXPRESSION "SKIPPED: no X display"
        ${QUILLSTONE_DISPLAY_LOCK})
endforeach()

# The editor at the monitor's DPI: each DPI's Wine prefix (WinePrefixAtDpi.cmake), made once, and
# the cases of the table in it. "plain" is quillstone_editor_at_monitor_dpi, a per-monitor DPI-aware
# host that gives the view a content scale only when the case names one, once the view is attached
# ("early": before, which the framework's wrapper forgot at attaching without the mend
# tools/juce-patches/vst3-ui-host-scale.patch; EditorAtMonitorDpi.cpp);
# "framework" is quillstone-host.exe, whose framework hosting always gives one (1 unless --scale),
# at 96 DPI: the framework's hosting multiplies its own window's DPI scale into the scale it gives
# where Wine tells it the DPI (Wine 10; Wine 8 does not), as a host whose user zooms its plug-ins
# does, so only at 96 DPI is the scale it gives the one --scale names:
#   DPI | host | the host's scale | the panel's scale | the window
# Without the host's scale the panel follows the DPI (120 DPI is 1.25, 144 is 1.5, 192 is 2); with
# it, the host's scale wins and is never multiplied by the DPI's.
add_executable(quillstone_editor_at_monitor_dpi ${CMAKE_CURRENT_LIST_DIR}/EditorAtMonitorDpi.cpp)
target_link_libraries(quillstone_editor_at_monitor_dpi PRIVATE quillstone_host_lib)
target_compile_options(quillstone_editor_at_monitor_dpi PRIVATE -Wall -Wextra -Wshadow)
add_dependencies(quillstone_editor_at_monitor_dpi Quillstone_VST3)
foreach(_dpi 96 144 192)
    add_test(NAME windows.wine_prefix_at_${_dpi}_dpi
        COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DDPI=${_dpi}
                "-DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-${_dpi}-dpi" -P ${CMAKE_CURRENT_LIST_DIR}/WinePrefixAtDpi.cmake)
    set_tests_properties(windows.wine_prefix_at_${_dpi}_dpi PROPERTIES
        LABELS windows TIMEOUT 300 FIXTURES_SETUP wine_at_${_dpi}_dpi)
endforeach()
foreach(_case
        "96|plain|none|1|980x430"
        "144|plain|none|1.5|1470x645"
        "192|plain|none|2|1960x860"
        "144|plain|2|2|1960x860"
        "192|plain|1|1|980x430"
        "192|early|1|1|980x430"
        "96|framework|2|2|1960x860")
    string(REPLACE "|" ";" _case "${_case}")
    list(GET _case 0 _dpi)
    list(GET _case 1 _host)
    list(GET _case 2 _scale)
    list(GET _case 3 _panel)
    list(GET _case 4 _size)
    string(REPLACE "." "_" _name "${_dpi}_dpi_${_host}_host_scale_${_scale}")
    set(_plain "")
    if(_host STREQUAL "plain")
        set(_plain "-DPLAIN_HOST=$<TARGET_FILE:quillstone_editor_at_monitor_dpi>")
    elseif(_host STREQUAL "early")
        set(_plain "-DPLAIN_HOST=$<TARGET_FILE:quillstone_editor_at_monitor_dpi>" -DEARLY=ON)
    endif()
    add_test(NAME windows.editor_at_${_name}
        COMMAND ${CMAKE_COMMAND}
                "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${_plain}
                "-DHOST=$<TARGET_FILE:quillstone-host>" "-DBUNDLE=$<TARGET_FILE_DIR:Quillstone_VST3>/../.."
                "-DJUDGE=$<TARGET_FILE:quillstone_editor_picture>" -DSCALE=${_scale} -DPANEL_SCALE=${_panel}
                -DSIZE=${_size} -DDPI=${_dpi} "-DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-${_dpi}-dpi"
                -DNAME=editor-at-${_name} "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/editor-pictures"
                -P ${CMAKE_CURRENT_LIST_DIR}/EditorScreenshot.cmake)
    set_tests_properties(windows.editor_at_${_name} PROPERTIES
        LABELS windows TIMEOUT ${_quillstone_editor_timeout} SKIP_REGULAR_EXPRESSION "SKIPPED: no X display"
        FIXTURES_REQUIRED wine_at_${_dpi}_dpi ${QUILLSTONE_DISPLAY_LOCK})
endforeach()

# The guide's pictures of the Windows panel, made by tools/guide-pictures.sh from this tree, in the
# prefixes above; on a virtual display of the script's own (EditorGuidePictures.cmake).
add_test(NAME windows.editor_guide_pictures
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DJUDGE=$<TARGET_FILE:quillstone_editor_picture>"
            "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/guide-pictures" -P ${CMAKE_CURRENT_LIST_DIR}/EditorGuidePictures.cmake)
set_tests_properties(windows.editor_guide_pictures PROPERTIES LABELS windows TIMEOUT 300
    FIXTURES_REQUIRED wine_at_96_dpi)

# The editor opened and closed again and again through the host library while an audio thread
# plays through the instance (EditorWhileAudioRuns.cpp says what each cycle checks).
add_executable(quillstone_editor_while_audio_runs ${CMAKE_CURRENT_LIST_DIR}/EditorWhileAudioRuns.cpp)
target_link_libraries(quillstone_editor_while_audio_runs PRIVATE quillstone_host_lib)
target_compile_options(quillstone_editor_while_audio_runs PRIVATE -Wall -Wextra -Wshadow)
target_compile_definitions(quillstone_editor_while_audio_runs PRIVATE
    QUILLSTONE_VST3_BINARY="$<TARGET_FILE:Quillstone_VST3>")
add_dependencies(quillstone_editor_while_audio_runs Quillstone_VST3)
add_test(NAME windows.editor_opens_and_closes_while_audio_runs COMMAND quillstone_editor_while_audio_runs)
set_tests_properties(windows.editor_opens_and_closes_while_audio_runs PROPERTIES
    LABELS windows TIMEOUT ${_quillstone_editor_timeout} SKIP_REGULAR_EXPRESSION "SKIPPED: no X display"
    ${QUILLSTONE_DISPLAY_LOCK})
