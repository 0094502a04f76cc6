# The binary packages as the Debian source package defines them (debian/control and the install
# lists debian/<package>.install, debian/<package>.docs, debian/not-installed), read here so that the
# packages CPack makes (tools/package.sh, on Debian 12, which has no JUCE 8 to build the source
# package against) are the source package's: the same names, files, relations and descriptions.
#
#   quillstone_package_of(OUT PATH)
#       The package whose install list claims PATH (as installed, under the prefix: lib/lv2/...),
#       or "unpackaged" for what debian/not-installed names. Every install rule of ours takes its
#       component from it, so a file no list claims stops the configuration.
#   quillstone_debian_packages            the packages of debian/control, in its order
#   quillstone_debian_<package>_<FIELD>   the fields CPack needs: ARCHITECTURE, DEPENDS, BREAKS,
#                                         REPLACES, SUGGESTS, ENHANCES, DESCRIPTION, DOCS
#
# What dpkg-buildpackage computes itself (the libraries a module links, ${shlibs:Depends}) CPack
# asks dpkg-shlibdeps for; ${source:Version} is the project's version; ${misc:Depends} is empty for
# these packages, and Built-Using names the framework's source package, which a CPack build does
# not install. tools/debian-package.sh builds both ways from one build tree and compares them.

set(_debian "${PROJECT_SOURCE_DIR}/debian")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_debian}/control")

# debian/control, one stanza per paragraph; continuation lines begin with a space.
file(STRINGS "${_debian}/control" _control_lines)
set(quillstone_debian_packages "")
set(_package "")
set(_field "")
foreach(_line IN LISTS _control_lines)
    if(_line MATCHES "^([A-Za-z-]+):[ ]*(.*)$")
        string(TOUPPER "${CMAKE_MATCH_1}" _field)
        set(_value "${CMAKE_MATCH_2}")
        if(_field STREQUAL "PACKAGE")
            set(_package "${_value}")
            list(APPEND quillstone_debian_packages "${_package}")
        elseif(_package)
            set("quillstone_debian_${_package}_${_field}" "${_value}")
        endif()
    elseif(_line MATCHES "^ " AND _package)
        if(_field STREQUAL "DESCRIPTION")
            # The long description as CPack takes it: each line without the one space that marks
            # it as a continuation, a paragraph break (" .") as an empty line.
            string(REGEX REPLACE "^ " "" _line "${_line}")
            if(_line STREQUAL ".")
                set(_line "")
            endif()
            string(APPEND "quillstone_debian_${_package}_${_field}" "\n${_line}")
        else()
            string(STRIP "${_line}" _line)
            string(APPEND "quillstone_debian_${_package}_${_field}" " ${_line}")
        endif()
    endif()
endforeach()

# Relations as dpkg writes them: substitutions resolved, one comma and space between entries.
function(_quillstone_debian_relation package field)
    set(_text "${quillstone_debian_${package}_${field}}")
    string(REPLACE "\${source:Version}" "${PROJECT_VERSION}" _text "${_text}")
    string(REPLACE "," ";" _entries "${_text}")
    set(_kept "")
    foreach(_entry IN LISTS _entries)
        string(STRIP "${_entry}" _entry)
        if(_entry AND NOT _entry MATCHES "^\\$\\{(misc|shlibs):Depends\\}$")
            list(APPEND _kept "${_entry}")
        endif()
    endforeach()
    list(JOIN _kept ", " _text)
    set("quillstone_debian_${package}_${field}" "${_text}" PARENT_SCOPE)
endfunction()
foreach(_package IN LISTS quillstone_debian_packages)
    foreach(_field DEPENDS BREAKS REPLACES SUGGESTS ENHANCES)
        _quillstone_debian_relation("${_package}" "${_field}")
    endforeach()
endforeach()

# The install lists: "PACKAGE ENTRY" pairs, an entry a path under the root (a file, or a folder
# that takes everything beneath it).
set(_claims "")
file(GLOB _lists "${_debian}/*.install")
list(APPEND _lists "${_debian}/not-installed")
foreach(_list IN LISTS _lists)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_list}")
    get_filename_component(_name "${_list}" NAME)
    string(REGEX REPLACE "\\.install$" "" _name "${_name}")
    if(_name STREQUAL "not-installed")
        set(_name unpackaged)
    endif()
    file(STRINGS "${_list}" _entries)
    foreach(_entry IN LISTS _entries)
        string(REGEX REPLACE "#.*" "" _entry "${_entry}")
        string(REGEX REPLACE "[ \t].*" "" _entry "${_entry}")
        string(REGEX REPLACE "^/" "" _entry "${_entry}")
        if(_entry)
            list(APPEND _claims "${_name}|${_entry}")
        endif()
    endforeach()
endforeach()
set(_quillstone_debian_claims "${_claims}" CACHE INTERNAL "")

function(quillstone_package_of out path)
    set(_path "usr/${path}")
    set(_found "")
    foreach(_claim IN LISTS _quillstone_debian_claims)
        string(REPLACE "|" ";" _pair "${_claim}")
        list(GET _pair 0 _name)
        list(GET _pair 1 _entry)
        string(LENGTH "${_entry}/" _length)
        string(SUBSTRING "${_path}/" 0 ${_length} _start)
        string(LENGTH "${_path}/" _path_length)
        # The entry is the path, a folder above it, or a folder beneath it (an install rule that
        # puts a whole folder in place whose files the list names one by one).
        string(SUBSTRING "${_entry}/" 0 ${_path_length} _entry_start)
        if(_start STREQUAL "${_entry}/" OR _entry_start STREQUAL "${_path}/")
            list(APPEND _found "${_name}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _found)
    list(LENGTH _found _count)
    if(NOT _count EQUAL 1)
        message(FATAL_ERROR "/usr/${path} is claimed by ${_count} of debian/*.install and debian/not-installed (${_found}): each installed file belongs to one")
    endif()
    set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# The documents dh_installdocs puts in a package's folder (debian/<package>.docs).
foreach(_package IN LISTS quillstone_debian_packages)
    set(_docs_list "${_debian}/${_package}.docs")
    set("quillstone_debian_${_package}_DOCS" "")
    if(EXISTS "${_docs_list}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_docs_list}")
        file(STRINGS "${_docs_list}" _docs)
        list(FILTER _docs EXCLUDE REGEX "^[ \t]*(#|$)")
        set("quillstone_debian_${_package}_DOCS" "${_docs}")
    endif()
endforeach()
