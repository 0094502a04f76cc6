# cmake -DNM=<nm> -DMODULE=<shared object> -DEXPECTED=<name;name;...> -P CheckExports.cmake
#
# Lists the symbols that a module defines in its dynamic symbol table and fails unless they are
# exactly the expected ones.
foreach(variable NM MODULE EXPECTED)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
execute_process(COMMAND "${NM}" --dynamic --defined-only --format=posix "${MODULE}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
    # "name type value size"; version definitions (type A, no size) name no code or data.
    if(line MATCHES "^([^ ]+) ([A-Za-z]) " AND NOT CMAKE_MATCH_2 STREQUAL "A")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exported)
list(REMOVE_DUPLICATES exported)
set(expected ${EXPECTED})
list(SORT expected)
list(LENGTH exported count)
message(STATUS "${MODULE} exports ${count} symbols: ${exported}")
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${MODULE} exports\n  ${exported}\nbut should export exactly\n  ${expected}")
endif()
