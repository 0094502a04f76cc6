# The audio thread's promise in the Windows module, as our host loads it under Wine: in real time it
# allocates, frees, waits for and signals nothing, and takes only the framework's wrapper's locks
# (RealtimeAudioThread.cpp, counted by RealtimeImportCounter in the module's own import table).
add_executable(quillstone_realtime_audio_thread
    ${CMAKE_CURRENT_LIST_DIR}/RealtimeAudioThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealtimeImportCounter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealtimeImportCounter.h)
target_link_libraries(quillstone_realtime_audio_thread PRIVATE quillstone_host_lib)
target_compile_options(quillstone_realtime_audio_thread PRIVATE -Wall -Wextra -Wshadow)
target_compile_definitions(quillstone_realtime_audio_thread PRIVATE
    QUILLSTONE_VST3_BINARY="$<TARGET_FILE:Quillstone_VST3>")
add_dependencies(quillstone_realtime_audio_thread Quillstone_VST3)
add_test(NAME windows.realtime_audio_thread COMMAND quillstone_realtime_audio_thread)
set_tests_properties(windows.realtime_audio_thread PROPERTIES LABELS windows TIMEOUT 240)
