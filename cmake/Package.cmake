# cpack -G DEB from a build: one Debian package of everything the install rules install (no file
# list of its own, so every deliverable's rules are in it), under /usr, with its dependencies from
# dpkg-shlibdeps.
include(PackageVersion)

# Packages the suite needs at run time that dpkg-shlibdeps cannot see in its binaries (a font, for
# example): one Debian package or relation per entry.
set(QM58X_PACKAGE_EXTRA_DEPENDS ${QM58X_FONT_PACKAGE})

set(QM58X_PACKAGE_MAINTAINER "Vantorix Evaluation Tools <support@example.com>" CACHE STRING "Maintainer named by the Debian package")

set(CPACK_PACKAGE_NAME qm58x)
set(CPACK_PACKAGE_VENDOR "Vantorix Evaluation Tools")
set(CPACK_PACKAGE_CONTACT "${QM58X_PACKAGE_MAINTAINER}")
qm58x_package_version(CPACK_PACKAGE_VERSION ${PROJECT_VERSION} ${QM58X_BOARD_VENDOR_ID} ${QM58X_PLACEHOLDER_VENDOR_ID})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Evaluation suite for the QM58x wake-up receiver chips")
set(CPACK_PACKAGE_DESCRIPTION "See and change every register of a QM581, QM582 or QM583 wake-up \
receiver live: the evaluation kit's boards over USB, chip plugins, register map, trace window and \
command programs, and the boards' firmware upgrade.")
if(CPACK_PACKAGE_VERSION MATCHES "placeholder")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n\nThis build carries the placeholder board vendor id \
${QM58X_PLACEHOLDER_VENDOR_ID}: it runs on the simulated kit but sees no real kit.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QM58X_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN QM58X_PACKAGE_EXTRA_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

foreach(script postinst postrm)
  set(QM58X_MAINTAINER_SCRIPT ${script})
  if(script STREQUAL "postinst")
    set(QM58X_MAINTAINER_ACTION configure)
  else()
    set(QM58X_MAINTAINER_ACTION remove)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/udev-reload.in ${CMAKE_BINARY_DIR}/packaging/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/${script})
endforeach()
if(TARGET linkport)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
