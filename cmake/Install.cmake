# What `cmake --install` puts below its prefix, and the Debian package that `cpack -G DEB` (or the
# target `deb`) makes of it:
#
#   bin/plovera                                   the application (RUNPATH $ORIGIN/../lib/plovera)
#   lib/plovera/                                  its private folder: the modules it loads on
#                                                 first use and, below packages/korvex/assets, the
#                                                 engine library
#   share/applications/app.plovera.Plovera.desktop
#   share/icons/hicolor/scalable/apps/app.plovera.Plovera.svg
#   share/metainfo/app.plovera.Plovera.metainfo.xml
#   share/doc/plovera/                            copyright and changelog
#   share/man/man1/plovera.1.gz
#
# The pictures, translations, QML views and the word list are compiled into the executable; the
# settings file and the data live in the user's folders. The build tree keeps its own layout
# (everything beside build/main/plovera).

set(PLOVERA_APP_ID "app.plovera.Plovera")
# The private folder, relative to the prefix and to the executable's folder.
set(PLOVERA_PRIVATE_DIR "lib/plovera")
set(PLOVERA_MAINTAINER "Plovera developers <support@plovera.app>")

# The executable's one library search path is its private folder, in the build tree too: a build
# tree without one would get a placeholder of empty entries for the install to rewrite, and the
# loader reads an empty entry as the working directory. (In the build tree the folder does not
# exist; the executable links no library of its own either way.)
set_target_properties(plovera PROPERTIES INSTALL_RPATH "$ORIGIN/../${PLOVERA_PRIVATE_DIR}"
    BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS plovera RUNTIME DESTINATION bin)
# The modules and the engine library link only system libraries: no search path of their own
# (qt_standard_project_setup's default would add "$ORIGIN:$ORIGIN/../lib").
foreach(module IN ITEMS plovera_grpc plovera_camera)
    if(TARGET ${module})
        set_target_properties(${module} PROPERTIES INSTALL_RPATH "")
        install(TARGETS ${module} LIBRARY DESTINATION "${PLOVERA_PRIVATE_DIR}")
    endif()
endforeach()
set_target_properties(brevox PROPERTIES INSTALL_RPATH "")
install(TARGETS brevox LIBRARY DESTINATION "${PLOVERA_PRIVATE_DIR}/${PLOVERA_ENGINE_RELATIVE_PATH}")

# The desktop entry names the installed executable by its full path, so it is written when the
# prefix is known: at install time.
set(PLOVERA_DESKTOP_IN "${PROJECT_SOURCE_DIR}/packaging/${PLOVERA_APP_ID}.desktop.in")
install(CODE "
    set(PLOVERA_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/plovera\")
    string(MD5 prefix_key \"\${CMAKE_INSTALL_PREFIX}\")
    set(entry_dir \"${CMAKE_BINARY_DIR}/packaging/desktop-\${prefix_key}\")
    configure_file(\"${PLOVERA_DESKTOP_IN}\" \"\${entry_dir}/${PLOVERA_APP_ID}.desktop\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
        FILES \"\${entry_dir}/${PLOVERA_APP_ID}.desktop\")
    file(REMOVE_RECURSE \"\${entry_dir}\")
")
install(FILES "${PROJECT_SOURCE_DIR}/assets/images/logo_radius.svg"
    DESTINATION share/icons/hicolor/scalable/apps RENAME "${PLOVERA_APP_ID}.svg")

# The release's date is the date of the checkout's last commit (the same for every build of it).
set(PLOVERA_RELEASE_DATE "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%cs
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE PLOVERA_RELEASE_DATE
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT PLOVERA_RELEASE_DATE MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
    string(TIMESTAMP PLOVERA_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
configure_file("${PROJECT_SOURCE_DIR}/packaging/${PLOVERA_APP_ID}.metainfo.xml"
    "${CMAKE_BINARY_DIR}/packaging/${PLOVERA_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${PLOVERA_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

# The package's documents: the copyright and a changelog in Debian's format, compressed as Debian
# wants it (gzip -9n, no time stamp).
string(TIMESTAMP PLOVERA_CHANGELOG_NOW "%a, %d %b %Y 00:00:00 +0000" UTC)
if(PLOVERA_RELEASE_DATE MATCHES "^([0-9]+)-([0-9]+)-([0-9]+)$")
    # Debian's date form for the release date (RFC 5322, the day's start in UTC).
    execute_process(COMMAND date -u -R -d "${PLOVERA_RELEASE_DATE}" OUTPUT_VARIABLE PLOVERA_CHANGELOG_NOW
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
file(WRITE "${CMAKE_BINARY_DIR}/packaging/changelog"
    "plovera (${PROJECT_VERSION}) stable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION} (build ${PLOVERA_APP_BUILD_NUMBER}).\n\n"
    " -- ${PLOVERA_MAINTAINER}  ${PLOVERA_CHANGELOG_NOW}\n")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    COMMAND gzip -9nc "${CMAKE_BINARY_DIR}/packaging/changelog" > "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog"
    VERBATIM)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/plovera.1.gz"
    COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/plovera.1" > "${CMAKE_BINARY_DIR}/packaging/plovera.1.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/plovera.1"
    VERBATIM)
add_custom_target(plovera_package_docs ALL
    DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz" "${CMAKE_BINARY_DIR}/packaging/plovera.1.gz")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION share/doc/plovera)
install(FILES "${CMAKE_BINARY_DIR}/packaging/plovera.1.gz" DESTINATION share/man/man1)

# ---- The Debian package
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "plovera")
set(CPACK_PACKAGE_VENDOR "Plovera")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PLOVERA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for a private network of one user's devices")
# The package's long description; cpack puts the summary before it as its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Plovera joins a user's phones and computers into one private network. The
account is a key that only the user holds, the network's shared data is
encrypted under the user's own master key, and the tunnel between the devices
is run by a local engine.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "plovera")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLOVERA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://plovera.app/")
# The libraries every ELF file of the package links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_PACKAGING_INSTALL_PREFIX}/${PLOVERA_PRIVATE_DIR}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What the program loads by name at run time, beside what it links: the packages that hold these
# are added to the dependencies when the package is made (packaging/runtime_depends.cmake), with
# the Qt Quick modules that its views import.
set(PLOVERA_RUNTIME_LIBRARIES "libsecret-1.so.0") # the Secret Service client QtKeychain opens
set(PLOVERA_RUNTIME_FONTS "Noto Sans CJK SC" "Inter")
set(PLOVERA_QML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/app")
get_target_property(PLOVERA_QMLIMPORTSCANNER Qt6::qmlimportscanner IMPORTED_LOCATION)
if(NOT PLOVERA_QMLIMPORTSCANNER)
    set(PLOVERA_QMLIMPORTSCANNER "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}/qmlimportscanner")
endif()
set(PLOVERA_QML_IMPORT_DIR "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}")
configure_file("${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake.in"
    "${CMAKE_BINARY_DIR}/packaging/cpack_options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/cpack_options.cmake")
include(CPack)

# `cmake --build build --target deb`: the package in the build folder, once its files are built.
add_custom_target(deb
    COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    USES_TERMINAL VERBATIM)
add_dependencies(deb plovera brevox plovera_package_docs)
foreach(module IN ITEMS plovera_grpc plovera_camera)
    if(TARGET ${module})
        add_dependencies(deb ${module})
    endif()
endforeach()
