# Included by the main build: builds korvex_plugin.dll with the mingw-w64 cross compiler as a project
# of its own (when the compiler is present) and registers its host test, run under wine, in the main
# test run. The test reads the codec vectors written by the Linux test test_korvex_plugin_vectors.

find_program(PLOVERA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT PLOVERA_MINGW_CXX)
    message(STATUS "korvex_plugin: x86_64-w64-mingw32-g++-posix not found, the Windows plugin library is not built")
    return()
endif()

set(KORVEX_PLUGIN_BINARY_DIR ${CMAKE_BINARY_DIR}/korvex_plugin)
set(KORVEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KORVEX_WINE /usr/lib/wine/wine64)
set(PLOVERA_PLUGIN_VECTORS_FILE ${CMAKE_BINARY_DIR}/tests/korvex_plugin/plugin_vectors.txt)

include(ExternalProject)
ExternalProject_Add(korvex_plugin_windows
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${KORVEX_PLUGIN_BINARY_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/cmake/mingw-w64-x86_64.cmake
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
        -DKORVEX_WINE=${KORVEX_WINE}
        -DKORVEX_WINEPREFIX=${KORVEX_WINEPREFIX}
        -DKORVEX_VECTORS_FILE=${PLOVERA_PLUGIN_VECTORS_FILE}
    # Its sources (and the shared codec) are tracked by its own build; let it decide what is stale.
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

if(NOT PLOVERA_BUILD_TESTS)
    return()
endif()
if(NOT EXISTS ${KORVEX_WINE})
    message(STATUS "korvex_plugin: ${KORVEX_WINE} not found, the Windows host test is not run")
    return()
endif()

# A first wine start fills its prefix (about 25 s, 700 MB). The build does it once, beside the
# compilation, so the test itself only starts wine.
set(prepared ${KORVEX_WINEPREFIX}/.prepared)
add_custom_command(OUTPUT ${prepared}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEDEBUG=-all WINEPREFIX=${KORVEX_WINEPREFIX}
        WINEDLLOVERRIDES=mscoree,mshtml= ${KORVEX_WINE} wineboot -i
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${KORVEX_WINEPREFIX} /usr/lib/wine/wineserver -w
    COMMAND ${CMAKE_COMMAND} -E touch ${prepared}
    COMMENT "Preparing the wine prefix of the Windows tests"
    VERBATIM)
add_custom_target(korvex_plugin_wineprefix ALL DEPENDS ${prepared})

# The external project's tests join this build's test run; until it is built they fail by name.
set(tests_file ${KORVEX_PLUGIN_BINARY_DIR}/tests/CTestTestfile.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/korvex_plugin_tests.cmake
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(korvex_plugin_host \"${CMAKE_COMMAND}\" -E false)\n"
    "endif()\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_BINARY_DIR}/korvex_plugin_tests.cmake)
