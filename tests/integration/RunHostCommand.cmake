# Runs quillstone-host once and checks how it ended. Called by CTest as
#   cmake -DHOST=<program> -DARGS=<arguments separated by |> -DEXPECT=success|help|error|usage
#         [-DMATCH=<regex>[|<regex>...]] [-DFILES=<path>[|<path>...]] [-DEMULATOR=<program>]
#         -P RunHostCommand.cmake
# EMULATOR: what runs the host when it is built for another machine (qemu, in a cross build).
# PNG_SIZE=<w>x<h>: every FILE is a PNG image of that size.
# NEEDS_DISPLAY=ON: without an X display (DISPLAY unset) the test reports itself skipped.
# EXPECT=success: exit status 0, every MATCH found in standard output, every FILE written.
# EXPECT=help:    exit status 0, every MATCH found in standard output, nothing on standard error.
# EXPECT=error:   exit status 1 (a clean error, not a crash or a usage error), standard error one
#                 line that matches every MATCH.
# EXPECT=usage:   exit status 2, nothing on standard output, every MATCH found in standard error.
# With error and usage no FILE may be written: the files are removed before the run.

if(NEEDS_DISPLAY AND "$ENV{DISPLAY}" STREQUAL "")
    message(STATUS "SKIPPED: no X display (run under xvfb-run)")
    return()
endif()

string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" patterns "${MATCH}")
string(REPLACE "|" ";" files "${FILES}")

foreach(file IN LISTS files)
    file(REMOVE "${file}")
endforeach()

execute_process(COMMAND ${EMULATOR} "${HOST}" ${arguments}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 120)

message(STATUS "exit status: ${status}\nstdout:\n${out}\nstderr:\n${err}")

# The exit status must be the one expected for this kind of ending.
function(expect_status wanted what)
    if(NOT status STREQUAL "${wanted}")
        message(FATAL_ERROR "expected exit status ${wanted} for ${what}, got '${status}'")
    endif()
endfunction()

# Every MATCH must be found in text, which is the named stream.
function(expect_patterns text stream)
    foreach(pattern IN LISTS patterns)
        if(NOT text MATCHES "${pattern}")
            message(FATAL_ERROR "${stream} lacks '${pattern}'")
        endif()
    endforeach()
endfunction()

if(EXPECT STREQUAL "success")
    expect_status(0 "success")
    expect_patterns("${out}" "standard output")
    foreach(file IN LISTS files)
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "${file} was not written")
        endif()
        file(SIZE "${file}" size)
        if(size EQUAL 0)
            message(FATAL_ERROR "${file} is empty")
        endif()
        if(PNG_SIZE)
            # The signature, then the IHDR chunk: width and height as 32-bit big-endian numbers.
            file(READ "${file}" header LIMIT 24 HEX)
            string(SUBSTRING "${header}" 0 16 signature)
            string(SUBSTRING "${header}" 32 8 width_hex)
            string(SUBSTRING "${header}" 40 8 height_hex)
            math(EXPR width "0x${width_hex}")
            math(EXPR height "0x${height_hex}")
            if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT "${width}x${height}" STREQUAL PNG_SIZE)
                message(FATAL_ERROR "${file} is not a ${PNG_SIZE} PNG (signature ${signature}, size ${width}x${height})")
            endif()
        endif()
    endforeach()
elseif(EXPECT STREQUAL "error")
    expect_status(1 "an error")
    string(REGEX REPLACE "\n$" "" message_text "${err}")
    if(message_text STREQUAL "" OR message_text MATCHES "\n")
        message(FATAL_ERROR "expected one line on standard error, got:\n${err}")
    endif()
    expect_patterns("${message_text}" "the error message")
elseif(EXPECT STREQUAL "help")
    expect_status(0 "help")
    if(NOT err STREQUAL "")
        message(FATAL_ERROR "help wrote to standard error")
    endif()
    expect_patterns("${out}" "standard output")
elseif(EXPECT STREQUAL "usage")
    expect_status(2 "a usage error")
    if(NOT out STREQUAL "")
        message(FATAL_ERROR "a usage error wrote to standard output")
    endif()
    expect_patterns("${err}" "standard error")
else()
    message(FATAL_ERROR "EXPECT must be success, help, error or usage")
endif()

if(EXPECT MATCHES "^(error|usage)$")
    foreach(file IN LISTS files)
        if(EXISTS "${file}")
            message(FATAL_ERROR "${file} was written, though the command failed")
        endif()
    endforeach()
endif()
