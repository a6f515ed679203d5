# atshost's parts in layers, and no include running back up: a file of host/ includes only headers of its own
# layer or of a layer below. A new file must be given its layer here; an include that runs upward fails the test.
#
#   cmake -D HOST=host -P tests/host/include_layers.cmake
set(layers
    "entry_points text_input output_file block_writer library_file load_error bundled_files commands profile
     report_assets cab_guard"                                # data and text; files and what writes behind them;
                                                             # profiles; the pages' files; who may use the cab
    "plugin_library stack_check calls"                       # the loader and its checked calls; one call
    "expectation call_plugin"                                # expect lines; plain calls
    "call_script drive_summary script_writer"                # scripts read and written; what a drive came to
    "drive plugin_session"                                   # drives as data; the session and its record
    "train_model ats_brake_watch trace_writer drive_record plot_writer script_lock"  # what reads a frame from the
                                                                                     # session
    "driver script_runner report_writer"                     # who makes the calls; the report
    "drive_sim cab_sim"                                      # a drive's frame loop; the cab's
    "cab_runner cab_json cab_server"                         # the cab in real time, its JSON, its server
    "command_errors command_line command_run command_drive command_lock command_cab command_diff main")  # commands

set(level 0)
foreach(layer IN LISTS layers)
    string(REGEX REPLACE "[ \n]+" ";" parts "${layer}")
    foreach(part IN LISTS parts)
        set(layer_of_${part} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

file(GLOB files "${HOST}/*.hpp" "${HOST}/*.cpp")
set(problems)
foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME_WE)
    string(REGEX REPLACE "_(posix|windows)$" "" name "${name}")
    if(NOT DEFINED layer_of_${name})
        list(APPEND problems "${file}: has no layer in tests/host/include_layers.cmake")
        continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^#include \"host/[a-z_]+\\.hpp\"")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE "^#include \"host/([a-z_]+)\\.hpp\"" "\\1" used "${include}")
        if(NOT DEFINED layer_of_${used})
            list(APPEND problems "${file}: includes host/${used}.hpp, which has no layer")
        elseif(layer_of_${used} GREATER layer_of_${name})
            list(APPEND problems "${file}: includes host/${used}.hpp from a layer above it")
        endif()
    endforeach()
endforeach()
if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of host/, every include to its own layer or below")
