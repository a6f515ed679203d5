# Shared compile options and the one way a plug-in is built.

# The warnings every target of this project is built with: the plug-ins, atshost, the tests, fuzz targets and
# benchmarks alike. Linked PRIVATE: a target's warnings are its own and never reach whatever links it.
add_library(ats_warnings INTERFACE)
target_compile_options(ats_warnings INTERFACE -Wall -Wextra -Werror)

# Exact IEEE single and double precision: SSE2 on 32-bit x86 (no x87 excess precision), no contraction into FMA,
# no fast-math. Whatever computes values that must be the same bits on every target links it: the plug-ins, and
# atshost's drive simulation.
add_library(ats_exact_float INTERFACE)
target_compile_options(ats_exact_float INTERFACE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
    target_compile_options(ats_exact_float INTERFACE -msse2 -mfpmath=sse)
endif()

# No errno from the maths routines, so a square root is the SSE2 instruction and never a call into the run-time
# library. It must come after -fno-fast-math on the command line, which turns errno back on; a target's own options
# come before those of the targets it links, hence a target of its own, linked after ats_exact_float.
add_library(ats_no_math_errno INTERFACE)
target_compile_options(ats_no_math_errno INTERFACE -fno-math-errno)

# Options every plug-in is compiled with: the warnings and conversion warnings, no exceptions or RTTI, everything
# hidden but the entry points, exact floats and no errno. Each routine starts a 64-byte line of its own, so that a
# frame's time does not move by a cycle with where the linker happens to put its routine.
add_library(ats_plugin_options INTERFACE)
target_compile_features(ats_plugin_options INTERFACE cxx_std_20)
target_include_directories(ats_plugin_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(ats_plugin_options INTERFACE
    -Wconversion -Wsign-conversion -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden
    -falign-functions=64)
target_link_libraries(ats_plugin_options INTERFACE ats_warnings ats_exact_float ats_no_math_errno)

# The export names of a deliverable, read from its .def file: the names under EXPORTS, without the decorated
# second names (starting with '?', quoted or not), which exist only in the 32-bit Windows DLL. `aliases_var`
# receives "name=routine" for each plain name that the .def leads to another routine (`SetSignal = HornBlow`,
# `Load = atsLoad`), so that an ELF library can define the same names on the same routines.
function(ats_plain_exports def_file out_var aliases_var)
    file(READ "${def_file}" content)
    string(REGEX REPLACE ";[^\n]*" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(names)
    set(aliases)
    set(in_exports FALSE)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*))?")
            list(APPEND names "${CMAKE_MATCH_1}")
            if(NOT "${CMAKE_MATCH_3}" STREQUAL "" AND NOT CMAKE_MATCH_3 STREQUAL CMAKE_MATCH_1)
                list(APPEND aliases "${CMAKE_MATCH_1}=${CMAKE_MATCH_3}")
            endif()
        endif()
    endforeach()
    set(${out_var} "${names}" PARENT_SCOPE)
    set(${aliases_var} "${aliases}" PARENT_SCOPE)
endfunction()

# ats_export_table(TARGET DEF_FILE): the library's export table is exactly the .def file. On Windows the .def itself
# (on 64-bit Windows without the decorated names starting with '?', which name 32-bit stdcall routines and belong to
# the 32-bit DLL only), linked without the stdcall fix-up so that every .def name must be an exact symbol (see
# ATS_SYMBOL); elsewhere an ELF version script made from it that exports those names and hides everything else.
function(ats_export_table target def_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
    if(WIN32)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            file(READ "${def_file}" content)
            string(REGEX REPLACE "\n[ \t]*\"?\\?[^\n]*" "" content "\n${content}")
            string(REGEX REPLACE "^\n" "" content "${content}")
            get_filename_component(def_name "${def_file}" NAME)
            set(def_file "${CMAKE_CURRENT_BINARY_DIR}/${def_name}")
            file(GENERATE OUTPUT "${def_file}" CONTENT "${content}")
        endif()
        target_sources(${target} PRIVATE "${def_file}")
        target_link_options(${target} PRIVATE -Wl,--disable-stdcall-fixup)
        return()
    endif()
    ats_plain_exports("${def_file}" exports aliases)
    list(JOIN exports ";\n        " export_lines)
    set(map_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    file(GENERATE OUTPUT "${map_file}" CONTENT "{\n    global:\n        ${export_lines};\n    local:\n        *;\n};\n")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${map_file}" -Wl,--no-undefined)
    # A name the .def leads to another routine is that routine's address under a second symbol.
    foreach(alias IN LISTS aliases)
        target_link_options(${target} PRIVATE "-Wl,--defsym=${alias}")
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map_file}")
endfunction()

# ats_windows_dll(TARGET DEF_FILE): links a Windows DLL the way every plug-in DLL is linked. The export table is the
# .def file (ats_export_table). The entry routine is interface/library_entry.cpp and no C run-time start-up code is
# linked, so loading runs nothing but that routine: no TLS directory, no static constructors, no run-time relocation.
# The link fails instead of guessing: no stdcall fix-up and no auto-import of data (which would need the run-time
# relocator).
function(ats_windows_dll target def_file)
    ats_export_table(${target} "${def_file}")
    set(entry pluginLibraryEntry)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(entry _${entry})
    endif()
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/interface/library_entry.cpp")
    target_link_options(${target} PRIVATE -nostartfiles "-Wl,--entry=${entry}" -Wl,--disable-auto-import
        -Wl,--disable-runtime-pseudo-reloc)
endfunction()

# ats_add_plugin(NAME SOURCES...): a plug-in library named exactly NAME (no "lib" prefix) whose export table is
# NAME.def next to the sources: the .def itself on Windows, an ELF version script made from it elsewhere. SOURCES are
# the entry unit NAME.cpp and the plug-in's core, if it has sources of its own (a core may be defined in headers that
# the entry unit includes); the core (property ATS_CORE_SOURCES) is what the plug-in's fuzz target builds in next to
# the entry unit. The plug-in joins the global list ATS_PLUGINS.
function(ats_add_plugin name)
    set(def_file "${CMAKE_CURRENT_SOURCE_DIR}/${name}.def")
    set(core ${ARGN})
    list(REMOVE_ITEM core ${name}.cpp)
    if(core STREQUAL ARGN)
        message(FATAL_ERROR "ats_add_plugin(${name}): the entry unit ${name}.cpp is not among the sources")
    endif()
    list(TRANSFORM core PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^$/]")
    add_library(${name} MODULE ${ARGN})
    set_property(TARGET ${name} PROPERTY ATS_CORE_SOURCES ${core})
    target_link_libraries(${name} PRIVATE ats_plugin_options)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME "${name}"
        LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/plugins")
    if(WIN32)
        ats_windows_dll(${name} "${def_file}")
    else()
        ats_export_table(${name} "${def_file}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ATS_PLUGINS ${name})
    install(TARGETS ${name} LIBRARY DESTINATION . RUNTIME DESTINATION .)
endfunction()
