# cmake -DBUNDLE=<dir.lv2> -DCLASS=<prefixed lv2 class> -P CompleteLv2Description.cmake
#
# Completes what JUCE's LV2 manifest writer says about the plug-in in the bundle's .ttl files:
# - The writer declares every effect a plain lv2:Plugin; hosts sort their plug-in lists by class,
#   so every description of the plug-in gets its real class beside it.
# - It writes the maker's e-mail address as a bare IRI, which RDF readers resolve against the
#   bundle's path; it becomes a mailto: URI.
# - The plug-in draws an inline display (the wrapper's mend in tools/juce-patches): the
#   extension's interface is declared beside the state interface, and the host's queue_draw and the
#   in_gui hint (show the picture in the host's generic controls too) as optional features.
# Runs after the writer on every build; running it twice changes nothing.
if(NOT BUNDLE OR NOT CLASS)
    message(FATAL_ERROR "usage: cmake -DBUNDLE=<dir.lv2> -DCLASS=<class> -P CompleteLv2Description.cmake")
endif()
file(GLOB ttl_files "${BUNDLE}/*.ttl")
set(declared 0)
set(inline_display 0)
set(idpy "http://harrisonconsoles.com/lv2/inlinedisplay")
set(features_before "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n\tlv2:extensionData\n\t\tstate:interface ;\n")
set(features_after "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\t<${idpy}#queue_draw> ,\n\t\t<${idpy}#in_gui> ;\n\tlv2:extensionData\n\t\tstate:interface ,\n\t\t<${idpy}#interface> ;\n")
foreach(ttl IN LISTS ttl_files)
    file(READ "${ttl}" text)
    string(REGEX MATCHALL "\ta lv2:Plugin(, ${CLASS})? ;\n" declarations "${text}")
    list(LENGTH declarations count)
    math(EXPR declared "${declared} + ${count}")
    string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin, ${CLASS} ;\n" changed "${text}")
    string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" changed "${changed}")
    string(REPLACE "${features_before}" "${features_after}" changed "${changed}")
    string(FIND "${changed}" "${features_after}" found)
    if(NOT found EQUAL -1)
        set(inline_display 1)
    endif()
    if(NOT changed STREQUAL text)
        file(WRITE "${ttl}" "${changed}")
    endif()
endforeach()
if(declared EQUAL 0)
    message(FATAL_ERROR "${BUNDLE}: no .ttl file declares the plug-in as 'a lv2:Plugin'")
endif()
if(NOT inline_display)
    message(FATAL_ERROR "${BUNDLE}: no .ttl file lists the plug-in's features and extension data as expected")
endif()
