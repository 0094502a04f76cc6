# Runs quillstone-host once and checks how it ended. Called by CTest as
#   cmake -DHOST=<program> -DARGS=<arguments separated by |> -DEXPECT=success|help|error|usage
#         [-DMATCH=<regex>[|<regex>...]] [-DFILES=<path>[|<path>...]] -P RunHostCommand.cmake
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

execute_process(COMMAND "${HOST}" ${arguments}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 120)

message(STATUS "exit status: ${status}\nstdout:\n${out}\nstderr:\n${err}")

if(EXPECT STREQUAL "success")
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "expected success, got exit status '${status}'")
    endif()
    foreach(pattern IN LISTS patterns)
        if(NOT out MATCHES "${pattern}")
            message(FATAL_ERROR "standard output lacks '${pattern}'")
        endif()
    endforeach()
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
    if(NOT status STREQUAL "1")
        message(FATAL_ERROR "expected exit status 1 for an error, got '${status}'")
    endif()
    string(REGEX REPLACE "\n$" "" message_text "${err}")
    if(message_text STREQUAL "" OR message_text MATCHES "\n")
        message(FATAL_ERROR "expected one line on standard error, got:\n${err}")
    endif()
    foreach(pattern IN LISTS patterns)
        if(NOT message_text MATCHES "${pattern}")
            message(FATAL_ERROR "the error message lacks '${pattern}'")
        endif()
    endforeach()
elseif(EXPECT STREQUAL "help")
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "expected exit status 0 for help, got '${status}'")
    endif()
    if(NOT err STREQUAL "")
        message(FATAL_ERROR "help wrote to standard error")
    endif()
    foreach(pattern IN LISTS patterns)
        if(NOT out MATCHES "${pattern}")
            message(FATAL_ERROR "standard output lacks '${pattern}'")
        endif()
    endforeach()
elseif(EXPECT STREQUAL "usage")
    if(NOT status STREQUAL "2")
        message(FATAL_ERROR "expected exit status 2 for a usage error, got '${status}'")
    endif()
    if(NOT out STREQUAL "")
        message(FATAL_ERROR "a usage error wrote to standard output")
    endif()
    foreach(pattern IN LISTS patterns)
        if(NOT err MATCHES "${pattern}")
            message(FATAL_ERROR "standard error lacks '${pattern}'")
        endif()
    endforeach()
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
