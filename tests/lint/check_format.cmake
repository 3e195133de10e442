# Fails when a tracked C++ file differs from what clang-format makes of it with the repository's
# .clang-format. Run with -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<tool> [-DGIT=<git>].
include(${CMAKE_CURRENT_LIST_DIR}/tracked_files.cmake)

plovera_tracked_files(files "*.cpp" "*.h")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C++ files found below ${SOURCE_DIR}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${files}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE rc ERROR_VARIABLE diagnostics OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" hits "${diagnostics}")
    set(bad)
    foreach(h IN LISTS hits)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" f "${h}")
        file(RELATIVE_PATH f "${SOURCE_DIR}" "${f}")
        list(APPEND bad "${f}")
    endforeach()
    list(REMOVE_DUPLICATES bad)
    list(JOIN bad "\n  " listed)
    if(NOT listed)
        set(listed "${diagnostics}")
    endif()
    message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${listed}")
endif()
message(STATUS "${count} C++ files formatted")
