# The release zip, OUT/<name>-<version>.zip: the DIST tree that `make dist` fills (plug-ins and atshost for every
# platform) as dist/, the docs, the examples, the licence, the README and START.md (for whoever only
# unzips it), under one top folder <name>-<version>/. The paths inside are those of a checkout, so every command of
# the README and the docs works from the unpacked top folder as it does from the source tree. The zip is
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
file(MAKE_DIRECTORY "${stage}/${top}/dist")
file(COPY "${DIST}/" DESTINATION "${stage}/${top}/dist")
file(COPY "${src}/docs" "${src}/examples" "${src}/LICENSE" "${src}/README.md" "${src}/START.md"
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

set(expected "${top}/LICENSE" "${top}/README.md" "${top}/START.md" "${top}/docs/README.md" "${top}/docs/install.md"
    "${top}/docs/wiring.md" "${top}/docs/recording.md" "${top}/dist/linux-x86_64/atshost" "${top}/dist/win32/atshost.exe"
    "${top}/dist/win64/atshost.exe" "${top}/dist/linux-x86_64/atsrecord.so" "${top}/dist/win32/atsrecord.dll"
    "${top}/dist/win64/atsrecord.dll")
foreach(plugin IN LISTS ATS_PLUGINS)
    string(TOLOWER "${plugin}" page)
    list(APPEND expected "${top}/dist/linux-x86_64/${plugin}.so" "${top}/dist/win32/${plugin}.dll"
         "${top}/dist/win64/${plugin}.dll" "${top}/docs/${page}.md")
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

# The zip at work: unpacked into a scratch folder, its demo runs from inside it with the Linux atshost and, where
# Wine is there, with both atshost.exe builds, each on the plug-ins of its own folder.
set(check "${TREE}/release-check")
file(REMOVE_RECURSE "${check}")
file(MAKE_DIRECTORY "${check}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${check}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${zip}: cannot be unpacked")
endif()
set(platforms linux-x86_64)
set(run_linux-x86_64 "${check}/${top}/dist/linux-x86_64/atshost")
find_program(wine wine)
if(wine)
    set(ENV{WINEDEBUG} "-all")
    list(APPEND platforms win32 win64)
    set(run_win32 "${wine}" "${check}/${top}/dist/win32/atshost.exe")
    set(run_win64 "${wine}" "${check}/${top}/dist/win64/atshost.exe")
endif()
foreach(platform IN LISTS platforms)
    execute_process(COMMAND ${run_${platform}} demo --plugins dist/${platform} --out out-${platform}
        WORKING_DIRECTORY "${check}/${top}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
        file(REMOVE "${zip}")
        message(FATAL_ERROR "${top}.zip: the demo does not run from the unpacked folder on ${platform}:\n${out}")
    endif()
    message(STATUS "${top}.zip: the demo runs from the unpacked folder on ${platform}")
endforeach()
file(REMOVE_RECURSE "${check}")
