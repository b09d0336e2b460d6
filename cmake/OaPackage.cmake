# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install` installs (the layout is in cmake/OaBuild.cmake), under
# /usr: /usr/bin/oa-host, the libraries in /usr/lib/oa-host (or, when the
# build was configured with -DCMAKE_INSTALL_PREFIX=/usr, in the multiarch
# folder /usr/lib/<triplet>/oa-host), the data in /usr/share/oa-host.
set(CPACK_PACKAGE_NAME oa-schedule-reminder)
set(CPACK_PACKAGE_VERSION ${OA_MODULE_VERSION})
set(CPACK_PACKAGE_VENDOR ${OA_MAKER_NAME})
set(CPACK_PACKAGE_CONTACT ${OA_MAKER_EMAIL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "schedule-reminder module 008_02 (日程提醒) with the office-automation host oa-host")
set(CPACK_PACKAGE_DESCRIPTION
  "The module 008_02, the host's service libraries and the host program oa-host, which starts a private MariaDB server or uses an existing one.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OA_MAKER_NAME} <${OA_MAKER_EMAIL}>")
# The libraries' dependencies come from dpkg-shlibdeps; our own libraries are
# found in the build's library folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# The private server oa-host starts when it is given no server, and fonts for
# the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-server, fonts-noto-cjk")
include(CPack)
