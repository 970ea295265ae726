# cpack -G DEB from a build: the Debian packages of what the install rules install, by component,
# under /usr, with their dependencies from dpkg-shlibdeps:
#   qm58x            the program folder, launcher, desktop entry, udev rule and manual page
#   liblinkport1     the bridge-board library, with its shlibs so that callers depend on it
#   liblinkport-dev  linkport's header, development link and pkg-config file
include(PackageVersion)

# Packages the suite needs at run time that dpkg-shlibdeps cannot see in its binaries (a font, for
# example): one Debian package or relation per entry.
set(QM58X_PACKAGE_EXTRA_DEPENDS ${QM58X_FONT_PACKAGE})

set(QM58X_PACKAGE_MAINTAINER "Vantorix Evaluation Tools <support@example.com>" CACHE STRING "Maintainer named by the Debian package")
# The date of this release's changelog entry and copyright; a release sets both.
set(QM58X_RELEASE_DATE "Wed, 16 Dec 2026 00:00:00 +0000")
set(QM58X_COPYRIGHT_YEAR 2026)

set(CPACK_PACKAGE_NAME qm58x)
set(CPACK_PACKAGE_VENDOR "Vantorix Evaluation Tools")
set(CPACK_PACKAGE_CONTACT "${QM58X_PACKAGE_MAINTAINER}")
qm58x_package_version(CPACK_PACKAGE_VERSION ${PROJECT_VERSION} ${QM58X_BOARD_VENDOR_ID} ${QM58X_PLACEHOLDER_VENDOR_ID})
set(CPACK_PACKAGING_INSTALL_PREFIX ${QM58X_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL qm58x)
if(TARGET linkport)
  list(APPEND CPACK_COMPONENTS_ALL linkport linkport_dev)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QM58X_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each package's description: its synopsis, then lines that lintian accepts (at most 80 columns).
set(CPACK_DEBIAN_QM58X_PACKAGE_NAME qm58x)
set(CPACK_DEBIAN_QM58X_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_QM58X_DESCRIPTION "Evaluation suite for the QM58x wake-up receiver chips
See and change every register of a QM581, QM582 or QM583 wake-up receiver
live: the evaluation kit's boards over USB, chip plugins, register map, trace
window and command programs, and the boards' firmware upgrade.")
if(CPACK_PACKAGE_VERSION MATCHES "placeholder")
  string(APPEND CPACK_DEBIAN_QM58X_DESCRIPTION "

This build carries the placeholder board vendor id ${QM58X_PLACEHOLDER_VENDOR_ID}: it runs on the
simulated kit but sees no real kit.")
endif()
list(JOIN QM58X_PACKAGE_EXTRA_DEPENDS ", " CPACK_DEBIAN_QM58X_PACKAGE_DEPENDS)

set(CPACK_DEBIAN_LINKPORT_PACKAGE_NAME liblinkport1)
set(CPACK_DEBIAN_LINKPORT_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LINKPORT_PACKAGE_SOURCE qm58x)
set(CPACK_DEBIAN_LINKPORT_DESCRIPTION "C library for the older USB bridge board of the QM58x kit
linkport reaches the older USB bridge board of the QM58x evaluation kit (an
EZ-USB board) with 64-byte request and reply packets over its bulk pipes,
through libusb. Set QM58X_SIMULATED_KIT=bridge to use its simulated board.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_LINKPORT_DEV_PACKAGE_NAME liblinkport-dev)
set(CPACK_DEBIAN_LINKPORT_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LINKPORT_DEV_PACKAGE_SOURCE qm58x)
set(CPACK_DEBIAN_LINKPORT_DEV_PACKAGE_DEPENDS "liblinkport1 (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_LINKPORT_DEV_DESCRIPTION "Development files for linkport, the QM58x bridge-board library
The header linkport.h, the development link and the pkg-config file of
linkport: build a caller with 'pkg-config --cflags --libs linkport'.")

foreach(script postinst postrm)
  set(QM58X_MAINTAINER_SCRIPT ${script})
  if(script STREQUAL "postinst")
    set(QM58X_MAINTAINER_ACTION configure)
  else()
    set(QM58X_MAINTAINER_ACTION remove)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/udev-reload.in ${CMAKE_BINARY_DIR}/packaging/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_QM58X_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/${script})
endforeach()
if(TARGET linkport)
  set(CPACK_DEBIAN_LINKPORT_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/liblinkport1.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME liblinkport1 COMPONENT linkport)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Every package carries the copyright file and the changelog in its own documentation folder.
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
qm58x_gzip(${CMAKE_BINARY_DIR}/packaging/changelog)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} _upper)
  set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${_doc} COMPONENT ${component})
endforeach()

include(CPack)
