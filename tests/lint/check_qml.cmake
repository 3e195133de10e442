# Runs qmllint over the tracked QML files and fails on every warning or error it reports, except the
# two kinds below that are not faults of ours. Run with -DSOURCE_DIR=<tree> -DQMLLINT=<tool>
# -DMODULE_DIR=<build folder of the QML module "Plovera"> -DSCREENS_DIR=<build folder of
# "Plovera.Screens"> -DWORK_DIR=<scratch folder> [-DGIT=<git>].
#
# Levels chosen on the command line:
#  --unqualified disable: the views reach the application's objects through the singletons of
#     "Plovera.Core", which the application registers at run time (no type information exists for
#     qmllint), and delegates read their model roles by name; both read as unqualified access.
#  --deferred-property-id disable: an id inside a control's contentItem only makes that assignment
#     immediate; it is a remark about start-up order, not an error.
# Warnings passed over by message:
#  - the imports of "Plovera.Core" and "Plovera.Screens" (the screens' controller types) themselves
#    (registered at run time, see above);
#  - the import of "Qt5Compat.GraphicalEffects", whose Debian package lacks the type information
#    file of its private plugin (the effects themselves are plain QML);
#  - "... is a variant property. It may or may not be a method": the widgets take their callbacks
#    as `property var` handlers (and Qt.callLater is typed as a value), which is intended.
include(${CMAKE_CURRENT_LIST_DIR}/tracked_files.cmake)

plovera_tracked_files(files "*.qml")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no QML files found below ${SOURCE_DIR}")
endif()

# qmllint resolves "import Plovera" and "import Plovera.Screens" through an import folder laid out
# as the engine sees the modules: Plovera/ holds the UI module's build folder (its qmldir, type
# information and copies of the QML files), Plovera/Screens/ the screens' module.
set(imports "${WORK_DIR}/imports")
file(REMOVE_RECURSE "${imports}")
file(MAKE_DIRECTORY "${imports}/Plovera")
file(GLOB entries RELATIVE "${MODULE_DIR}" "${MODULE_DIR}/*")
foreach(entry IN LISTS entries)
    if(entry MATCHES "^(qmldir|.*\\.qmltypes|qml|widgets)$")
        file(CREATE_LINK "${MODULE_DIR}/${entry}" "${imports}/Plovera/${entry}" SYMBOLIC)
    endif()
endforeach()
file(CREATE_LINK "${SCREENS_DIR}" "${imports}/Plovera/Screens" SYMBOLIC)

set(report "${WORK_DIR}/qmllint.json")
file(REMOVE "${report}")
execute_process(COMMAND ${QMLLINT} --unqualified disable --deferred-property-id disable
        -I ${imports} --json ${report} ${files}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT EXISTS "${report}")
    message(FATAL_ERROR "qmllint wrote no report (exit ${rc}):\n${out}${err}")
endif()
file(READ "${report}" json)

set(ignored
    "Plovera\\.Core"
    "Plovera\\.Screens"
    "Qt5Compat\\.GraphicalEffects"
    "Qt5Compat/GraphicalEffects/private/plugins\\.qmltypes"
    "is a (variant|QJSValue) property\\. It may or may not be a method")
set(problems)
string(JSON nfiles LENGTH "${json}" files)
math(EXPR lastFile "${nfiles} - 1")
foreach(i RANGE ${lastFile})
    string(JSON name GET "${json}" files ${i} filename)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${name}")
    string(JSON nwarn ERROR_VARIABLE noWarnings LENGTH "${json}" files ${i} warnings)
    if(noWarnings OR nwarn EQUAL 0)
        continue()
    endif()
    math(EXPR lastWarn "${nwarn} - 1")
    foreach(j RANGE ${lastWarn})
        string(JSON kind GET "${json}" files ${i} warnings ${j} type)
        if(NOT kind MATCHES "^(warning|critical)$")
            continue() # info lines do not fail the check
        endif()
        string(JSON text GET "${json}" files ${i} warnings ${j} message)
        string(REPLACE ";" "," text "${text}")
        set(skip FALSE)
        foreach(pattern IN LISTS ignored)
            if(text MATCHES "${pattern}")
                set(skip TRUE)
            endif()
        endforeach()
        if(skip)
            continue()
        endif()
        string(JSON line ERROR_VARIABLE noLine GET "${json}" files ${i} warnings ${j} line)
        string(JSON column ERROR_VARIABLE noColumn GET "${json}" files ${i} warnings ${j} column)
        if(noLine)
            set(where "${name}")
        else()
            set(where "${name}:${line}:${column}")
        endif()
        list(APPEND problems "${where}: ${kind}: ${text}")
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " listed)
    message(FATAL_ERROR "qmllint found problems:\n  ${listed}")
endif()
message(STATUS "${count} QML files pass qmllint")
