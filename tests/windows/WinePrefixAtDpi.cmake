# Makes a Wine prefix whose screen is at a DPI, for the editor's tests at that DPI:
#   cmake -DEMULATOR=tools/wine.sh[;--prefix;DIR] -DPREFIX=DIR -DDPI=N -P WinePrefixAtDpi.cmake
# Wine 8 takes its one DPI, every monitor's, from the user's LogPixels (HKCU\Control Panel\Desktop,
# a DWORD; what winecfg's DPI setting writes). A process reads it when it starts: the setting is
# written, and the prefix's processes have all ended, before any test runs in it. The prefix is
# made once for its build tree and kept; a new Wine brings it up to date itself.
if(EXISTS "${PREFIX}/.quillstone-dpi-${DPI}")
    message("the Wine prefix ${PREFIX} is at ${DPI} DPI")
    return()
endif()
file(REMOVE_RECURSE "${PREFIX}")
set(ENV{DISPLAY} "")
list(GET EMULATOR 0 wine_script) # the build's emulator names a prefix of its own after the script
execute_process(COMMAND "${wine_script}" --prefix "${PREFIX}" reg add "HKCU\\Control Panel\\Desktop"
                        /v LogPixels /t REG_DWORD /d ${DPI} /f
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 180)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot set LogPixels to ${DPI} in ${PREFIX} (${result}): ${output}${errors}")
endif()
find_program(wineserver NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT wineserver)
    find_program(wineserver NAMES wineserver REQUIRED)
endif()
set(ENV{WINEPREFIX} "${PREFIX}")
execute_process(COMMAND "${wineserver}" --wait TIMEOUT 120)
file(TOUCH "${PREFIX}/.quillstone-dpi-${DPI}")
message("made the Wine prefix ${PREFIX} at ${DPI} DPI")
