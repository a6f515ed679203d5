# The release zip, OUT/<name>-<version>.zip: the DIST tree that `make dist` fills (plug-ins and atshost for every
# platform), the docs, the examples, the licence and the README, under one top folder <name>-<version>/. The zip is
# then listed and must hold every plug-in for every platform, atshost for every platform, every plug-in's page, the
# docs index, the licence and the README; otherwise the script removes it and fails. `make package` runs it:
#
#   cmake [-D TREE=build/native] [-D DIST=dist] [-D OUT=out] -P cmake/make_zip.cmake
#
# The name, version and plug-ins come from TREE, a configured build tree (its release.cmake); relative paths are
# taken from the current folder, the defaults from the source tree.
cmake_minimum_required(VERSION 3.25)

get_filename_component(src "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(dir TREE:build/native DIST:dist OUT:out)
    string(REPLACE ":" ";" dir "${dir}")
    list(GET dir 0 var)
    list(GET dir 1 default)
    if(NOT DEFINED ${var})
        set(${var} "${src}/${default}")
    endif()
    get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()

if(NOT EXISTS "${TREE}/release.cmake")
    message(FATAL_ERROR "${TREE}/release.cmake: missing; configure the tree first (`make native`)")
endif()
include("${TREE}/release.cmake")
if(NOT IS_DIRECTORY "${DIST}")
    message(FATAL_ERROR "${DIST}: missing; `make package` builds it with `make dist` first")
endif()

# Staged in the build tree, so that nothing but the zip lands in OUT.
set(top "${ATS_RELEASE_NAME}")
set(stage "${TREE}/release")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${top}")
file(COPY "${DIST}/" "${src}/docs" "${src}/examples" "${src}/LICENSE" "${src}/README.md"
     DESTINATION "${stage}/${top}")

# The top folder's contents by name, so that the zip has no entry of its own for the top folder and the same order
# on every run.
file(GLOB parts RELATIVE "${stage}" "${stage}/${top}/*")
list(SORT parts)
set(zip "${OUT}/${top}.zip")
file(MAKE_DIRECTORY "${OUT}")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip ${parts}
    WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${zip}: cannot be made")
endif()
file(REMOVE_RECURSE "${stage}")

# What the zip holds, read back from it.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zip}" OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${zip}: cannot be listed")
endif()
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" entries "${listing}")

set(expected "${top}/LICENSE" "${top}/README.md" "${top}/docs/README.md" "${top}/docs/recording.md"
    "${top}/linux-x86_64/atshost" "${top}/win32/atshost.exe" "${top}/win64/atshost.exe"
    "${top}/linux-x86_64/atsrecord.so" "${top}/win32/atsrecord.dll" "${top}/win64/atsrecord.dll")
foreach(plugin IN LISTS ATS_PLUGINS)
    string(TOLOWER "${plugin}" page)
    list(APPEND expected "${top}/linux-x86_64/${plugin}.so" "${top}/win32/${plugin}.dll"
         "${top}/win64/${plugin}.dll" "${top}/docs/${page}.md")
endforeach()
set(missing)
foreach(entry IN LISTS expected)
    if(NOT entry IN_LIST entries)
        list(APPEND missing "${entry}")
    endif()
endforeach()
if(missing)
    file(REMOVE "${zip}")
    list(JOIN missing "\n    " lines)
    message(FATAL_ERROR "${top}.zip: missing\n    ${lines}")
endif()
list(LENGTH entries count)
message(STATUS "${zip}: ${count} entries, every plug-in, page and tool in place")
