# Sanitizer builds apply to every target of the build tree.
if(QUILLSTONE_SANITIZER STREQUAL "address")
    # Line tables are all a report's stack trace needs; full debug information of the framework's
    # large translation units costs much of the build's time.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
    add_link_options(-fsanitize=address,undefined)
elseif(QUILLSTONE_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QUILLSTONE_SANITIZER STREQUAL "")
    message(FATAL_ERROR "QUILLSTONE_SANITIZER must be empty, 'address' or 'thread'")
endif()

# _quillstone_sanitizer_spare(<patterns> <target>...): in an AddressSanitizer build, the framework's
# sources that match the patterns (a list, relative to the modules folder) are compiled without
# instrumentation in these targets.
function(_quillstone_sanitizer_spare patterns)
    if(NOT QUILLSTONE_SANITIZER STREQUAL "address")
        return()
    endif()
    list(TRANSFORM patterns PREPEND "${_quillstone_juce_modules}/")
    file(GLOB _sources ${patterns})
    set_source_files_properties(${_sources} TARGET_DIRECTORY ${ARGN}
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endfunction()

# quillstone_sanitizer_spare_framework_gui(<target>...): in an AddressSanitizer build, the framework's
# window, drawing and font code (juce_gui_basics, juce_gui_extra, juce_graphics) in these targets is
# compiled without instrumentation. Instrumented, those three files take most of the build's time
# (over twenty minutes each on two cores), while the audio path, the state and the format wrappers,
# which the sanitizer build is there for, do not run through them. The sanitizer's allocator and its
# checks of memcpy, memset and the like still cover every allocation and copy they make.
function(quillstone_sanitizer_spare_framework_gui)
    _quillstone_sanitizer_spare(
        "juce_gui_basics/juce_gui_basics*.cpp;juce_gui_extra/juce_gui_extra*.cpp;juce_graphics/juce_graphics*.cpp"
        ${ARGN})
endfunction()

# quillstone_sanitizer_spare_framework(<target>...): in an AddressSanitizer build, all of the
# framework's code compiled into these targets is compiled without instrumentation. For the tests'
# host library's own copy of juce_audio_processors, with the framework's plug-in hosting: the
# plug-in modules it loads are what the build checks, and the hosting code around them is the
# tests' harness. The sanitizer's allocator still puts guard zones around
# every buffer that code hands the modules, so a module that writes past one is still caught.
function(quillstone_sanitizer_spare_framework)
    _quillstone_sanitizer_spare("juce_*/juce_*.cpp;juce_*/juce_*.c" ${ARGN})
endfunction()
