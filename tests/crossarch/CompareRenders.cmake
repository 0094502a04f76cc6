# Renders the table with the reference build's renderer and with this build's (through the
# emulator, when there is one), then compares them byte for byte and prints the table.
#   cmake -DREFERENCE=... -DRENDERER=... [-DEMULATOR=...] [-DFORMATS=--vst3] -DOUT=DIR -P CompareRenders.cmake
file(REMOVE_RECURSE "${OUT}")
foreach(run IN ITEMS reference this)
    if(run STREQUAL "reference")
        set(command "${REFERENCE}")
    else()
        set(command ${EMULATOR} "${RENDERER}")
    endif()
    execute_process(COMMAND ${command} render "${OUT}/${run}" ${FORMATS} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${run} renders failed (${status}): ${command}")
    endif()
endforeach()
execute_process(COMMAND "${REFERENCE}" compare "${OUT}/reference" "${OUT}/this" ${FORMATS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the renders are not bit for bit the same")
endif()
