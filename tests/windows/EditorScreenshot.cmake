# Runs quillstone-host.exe screenshot under Wine and judges the picture it wrote.
#   cmake -DEMULATOR=... -DHOST=... -DBUNDLE=... -DJUDGE=... -DSCALE=S -DSIZE=WxH -DOUT=DIR
#         [-DREFERENCE_HOST=... -DREFERENCE_VST3=...]
#         [-DPLAIN_HOST=... [-DEARLY=ON] -DPREFIX=DIR -DDPI=N -DPANEL_SCALE=P -DNAME=NAME] -P EditorScreenshot.cmake
# The host must write the editor at SCALE, SIZE pixels, and end; the judge (quillstone_editor_picture,
# under Wine too) must find the whole panel in the picture and, with the Linux host and its bundle
# given, what the Linux host's picture at the same scale shows.
#
# With PLAIN_HOST (quillstone_editor_at_monitor_dpi, a per-monitor DPI-aware host that gives the view
# a content scale only when SCALE is not "none", after attaching the view or with EARLY before),
# that host opens the editor instead, in the Wine
# prefix PREFIX, whose screen must be at DPI: the view must ask for SIZE, both windows must be SIZE,
# and the picture must hold the panel drawn at PANEL_SCALE (the host's scale, or else the DPI's).
# PREFIX alone runs quillstone-host.exe in that prefix.
file(MAKE_DIRECTORY "${OUT}")
if(NOT DEFINED NAME)
    set(NAME "editor-${SCALE}")
endif()
if(NOT DEFINED PANEL_SCALE)
    set(PANEL_SCALE "${SCALE}")
endif()
set(picture "${OUT}/${NAME}.png")
file(REMOVE "${picture}")
if(PREFIX)
    # tools/wine.sh in the prefix PREFIX, in place of the build tree's own
    list(GET EMULATOR 0 wine_script)
    set(EMULATOR "${wine_script};--prefix;${PREFIX}")
endif()
string(REPLACE "x" " x " size_text "${SIZE}")

if(PLAIN_HOST)
    set(scale_argument "")
    set(when "")
    if(NOT SCALE STREQUAL "none")
        set(scale_argument "${SCALE}")
        if(EARLY)
            list(APPEND scale_argument early)
            set(when " before attaching")
        endif()
    endif()
    execute_process(COMMAND ${EMULATOR} "${PLAIN_HOST}" "${BUNDLE}" "${picture}" ${scale_argument}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
    message("${output}${errors}")
    if(result MATCHES "timeout")
        message(FATAL_ERROR "the DPI-aware host did not end within 90 s, its 20 s wait for the paint included: it hangs")
    elseif(NOT result EQUAL 0)
        message(FATAL_ERROR "the DPI-aware host failed (${result})")
    endif()
    if(NOT output MATCHES "at ${DPI} DPI, host scale ${SCALE}${when}: ")
        message(FATAL_ERROR "the host's window is not at ${DPI} DPI in ${PREFIX}, or the host did not give the scale ${SCALE}")
    endif()
    if(NOT output MATCHES "the view asks for ${size_text}, the host's window is ${size_text}, the plug-in's ${size_text}\n")
        message(FATAL_ERROR "at ${DPI} DPI with the host's scale ${SCALE}${when}, the editor is not ${size_text} (the panel at ${PANEL_SCALE})")
    endif()
    execute_process(COMMAND ${EMULATOR} "${JUDGE}" "${picture}" ${PANEL_SCALE}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    message("${output}${errors}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the picture ${picture} does not hold the panel as it should (${result})")
    endif()
    return()
endif()

set(scale_option "")
if(NOT SCALE STREQUAL "1")
    set(scale_option --scale ${SCALE})
endif()

# The host waits for the editor to paint for at most 20 s; closing it must not take the rest.
execute_process(COMMAND ${EMULATOR} "${HOST}" screenshot "${BUNDLE}" --out "${picture}" ${scale_option} --timeout 20000
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
message("${output}${errors}")
if(result MATCHES "timeout")
    message(FATAL_ERROR "quillstone-host.exe screenshot did not end within 90 s, its 20 s wait for the paint included: it hangs")
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "quillstone-host.exe screenshot failed (${result})")
endif()
if(NOT output MATCHES "Wrote the editor \\(${size_text}, default settings\\) to ")
    message(FATAL_ERROR "quillstone-host.exe did not report the editor at ${size_text}")
endif()
if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "quillstone-host.exe wrote no ${picture}")
endif()

set(reference "")
if(REFERENCE_HOST AND REFERENCE_VST3)
    set(reference "${OUT}/${NAME}-linux.png")
    file(REMOVE "${reference}")
    execute_process(COMMAND "${REFERENCE_HOST}" screenshot "${REFERENCE_VST3}" --out "${reference}" ${scale_option}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the Linux host's screenshot failed (${result}): ${output}${errors}")
    endif()
endif()

execute_process(COMMAND ${EMULATOR} "${JUDGE}" "${picture}" ${PANEL_SCALE} ${reference}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
message("${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the picture ${picture} does not hold the panel as it should (${result})")
endif()
