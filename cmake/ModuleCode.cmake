# quillstone_module_code(<target>...): settings for code that goes into a plug-in module.
#
# GCC marks function-local statics and some template statics "unique", and glibc never unloads a
# module holding one: a host's unload would silently keep the compile worker and the instance
# counter alive. Every object linked into a module is compiled without them.
function(quillstone_module_code)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        foreach(target IN LISTS ARGN)
            target_compile_options(${target} PRIVATE -fno-gnu-unique)
        endforeach()
    endif()
endfunction()
