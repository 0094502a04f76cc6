# Runs quillstone-host.exe screenshot under Wine and judges the picture it wrote.
#   cmake -DEMULATOR=... -DHOST=... -DBUNDLE=... -DJUDGE=... -DSCALE=S -DSIZE=WxH -DOUT=DIR
#         [-DREFERENCE_HOST=... -DREFERENCE_VST3=...] -P EditorScreenshot.cmake
# The host must write the editor at SCALE, SIZE pixels, and end; the judge (quillstone_editor_picture,
# under Wine too) must find the whole panel in the picture and, with the Linux host and its bundle
# given, what the Linux host's picture at the same scale shows.
if(NOT DEFINED ENV{DISPLAY} OR "$ENV{DISPLAY}" STREQUAL "")
    message("SKIPPED: no X display (run under tools/virtual-display.sh)")
    return()
endif()

file(MAKE_DIRECTORY "${OUT}")
set(picture "${OUT}/editor-${SCALE}.png")
file(REMOVE "${picture}")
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
string(REPLACE "x" " x " size_text "${SIZE}")
if(NOT output MATCHES "Wrote the editor \\(${size_text}, default settings\\) to ")
    message(FATAL_ERROR "quillstone-host.exe did not report the editor at ${size_text}")
endif()
if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "quillstone-host.exe wrote no ${picture}")
endif()

set(reference "")
if(REFERENCE_HOST AND REFERENCE_VST3)
    set(reference "${OUT}/editor-${SCALE}-linux.png")
    file(REMOVE "${reference}")
    execute_process(COMMAND "${REFERENCE_HOST}" screenshot "${REFERENCE_VST3}" --out "${reference}" ${scale_option}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the Linux host's screenshot failed (${result}): ${output}${errors}")
    endif()
endif()

execute_process(COMMAND ${EMULATOR} "${JUDGE}" "${picture}" ${SCALE} ${reference}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
message("${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the picture ${picture} does not hold the panel as it should (${result})")
endif()
