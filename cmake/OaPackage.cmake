# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install` installs (the layout is in cmake/OaBuild.cmake), under
# /usr: /usr/bin/oa-host, the libraries in /usr/lib/oa-host (or, when the
# build was configured with -DCMAKE_INSTALL_PREFIX=/usr, in the multiarch
# folder /usr/lib/<triplet>/oa-host), the data in /usr/share/oa-host, the
# launcher, icons, manual page, copyright file and changelog
# (hostapp/desktop).
set(CPACK_PACKAGE_NAME ${OA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${OA_MODULE_VERSION})
set(CPACK_PACKAGE_VENDOR ${OA_MAKER_NAME})
set(CPACK_PACKAGE_CONTACT ${OA_MAKER_EMAIL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "schedule-reminder module 008_02 (日程提醒) with the office-automation host oa-host")
set(CPACK_PACKAGE_DESCRIPTION
  "The module 008_02 browses, searches, changes and prints the schedules of an
office's staff. The package holds the module, the host's service libraries
and the host program oa-host, which starts a private MariaDB server or uses
an existing one.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OA_MAKER_NAME} <${OA_MAKER_EMAIL}>")
# The libraries' dependencies come from dpkg-shlibdeps (added to these); our
# own libraries are found in the build's library folder. The report prints
# in AR PL UMing, and Qt's own windows speak the user's language through
# Qt's translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, qt6-translations-l10n")
# The private server oa-host starts when it is given no server, and fonts for
# the Chinese texts of the windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-server, fonts-noto-cjk")

# cpack builds only what it packages: the install step does not build every
# target (tests and benchmarks included, one by one), and cpack builds the
# target oa_packaged first, in parallel (cmake/OaPackageBuild.cmake.in).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(oa_packaged)
add_dependencies(oa_packaged oa-host oa_desktop_files)
configure_file(${CMAKE_CURRENT_LIST_DIR}/OaPackageBuild.cmake.in ${PROJECT_BINARY_DIR}/OaPackageBuild.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/OaPackageBuild.cmake)
include(CPack)
