# Shared compile options and the one way a plug-in is built.

# Options every plug-in is compiled with: strict warnings, no exceptions or RTTI, everything hidden but the entry
# points, and exact IEEE single and double precision (SSE2, no x87 excess precision, no contraction into FMA).
add_library(ats_plugin_options INTERFACE)
target_compile_features(ats_plugin_options INTERFACE cxx_std_20)
target_include_directories(ats_plugin_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(ats_plugin_options INTERFACE
    -Wall -Wextra -Werror -Wconversion -Wsign-conversion
    -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden
    -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
    target_compile_options(ats_plugin_options INTERFACE -msse2 -mfpmath=sse)
endif()

# The export names of a deliverable, read from its .def file: the names under EXPORTS, without the decorated
# second names (starting with '?'), which exist only in the 32-bit Windows DLL.
function(ats_plain_exports def_file out_var)
    file(STRINGS "${def_file}" lines)
    set(names)
    set(in_exports FALSE)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# ats_add_plugin(NAME SOURCES...): a plug-in library named exactly NAME (no "lib" prefix) whose export table is
# NAME.def next to the sources: the .def itself on Windows, an ELF version script made from it elsewhere.
function(ats_add_plugin name)
    set(def_file "${CMAKE_CURRENT_SOURCE_DIR}/${name}.def")
    add_library(${name} MODULE ${ARGN})
    target_link_libraries(${name} PRIVATE ats_plugin_options)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME "${name}"
        LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/plugins")
    if(WIN32)
        target_sources(${name} PRIVATE "${def_file}")
    else()
        ats_plain_exports("${def_file}" exports)
        list(JOIN exports ";\n        " export_lines)
        set(map_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
        file(GENERATE OUTPUT "${map_file}"
            CONTENT "{\n    global:\n        ${export_lines};\n    local:\n        *;\n};\n")
        target_link_options(${name} PRIVATE "-Wl,--version-script=${map_file}" -Wl,--no-undefined)
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map_file}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ATS_PLUGINS ${name})
    install(TARGETS ${name} LIBRARY DESTINATION . RUNTIME DESTINATION .)
endfunction()
