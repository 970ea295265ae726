# cmake --install: the program folder (program, plugins, register descriptions, device list,
# firmware), a launcher on the PATH, a desktop entry with its icon, the AppStream metainfo and the
# udev rule for the kit. Every destination is relative to the install prefix and nothing installed
# names the prefix, so one build installs under /usr/local (cmake --install) and /usr (the Debian
# package, see Package.cmake) alike.
include(GNUInstallDirs)
# The program folder is the suite's own, outside the multiarch library folder.
set(QM58X_INSTALL_PROGRAM_DIR "lib/qm58x" CACHE PATH "Program folder of the installed suite")
# udev reads rules from /usr/local/lib and /usr/lib as well as /etc, which is the administrator's.
set(QM58X_UDEV_RULES_DIR "lib/udev/rules.d" CACHE PATH "Where the kit's udev rule goes")
# Build folders configured before these became relative keep the old absolute defaults.
if(QM58X_INSTALL_PROGRAM_DIR STREQUAL "${CMAKE_INSTALL_PREFIX}/lib/qm58x")
  set_property(CACHE QM58X_INSTALL_PROGRAM_DIR PROPERTY VALUE "lib/qm58x")
endif()
if(QM58X_UDEV_RULES_DIR STREQUAL "/etc/udev/rules.d")
  set_property(CACHE QM58X_UDEV_RULES_DIR PROPERTY VALUE "lib/udev/rules.d")
endif()
set(QM58X_ICON_NAME "qm58x")
# The about dialog's web address; the metainfo's screenshot is docs/qm583-simulated-kit.png there.
set(QM58X_HOMEPAGE_URL "https://www.example.com" CACHE STRING "Home page named by the AppStream metainfo")
set(QM58X_SCREENSHOT_URL "${QM58X_HOMEPAGE_URL}/qm58x/qm583-simulated-kit.png" CACHE STRING "Screenshot named by the AppStream metainfo")

# The rule's hidraw lines: the boards of the device list beside the program (app/) and their
# bootloader.
include(UdevRule)
qm58x_udev_hidraw_rules(QM58X_UDEV_HIDRAW_RULES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/usb_vid_pid_list.xml
                        "${QM58X_BOARD_VENDOR_ID}")

# The Debian package installs under /usr; the manual page names the package's paths.
set(QM58X_PACKAGE_PREFIX /usr)
set(QM58X_MAN_PROGRAM_DIR "${QM58X_INSTALL_PROGRAM_DIR}")
set(QM58X_MAN_UDEV_RULE "${QM58X_UDEV_RULES_DIR}/70-qm58x.rules")
foreach(_var QM58X_MAN_PROGRAM_DIR QM58X_MAN_UDEV_RULE)
  if(NOT IS_ABSOLUTE "${${_var}}")
    set(${_var} "${QM58X_PACKAGE_PREFIX}/${${_var}}")
  endif()
endforeach()

# A document compressed as Debian ships it (gzip -9n: no name, no time stamp), made by the build.
function(qm58x_gzip file)
  get_filename_component(_name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
  add_custom_target(qm58x_gzip_${_name} ALL DEPENDS ${file}.gz)
endfunction()

# The launcher finds the program folder from its own place.
if(IS_ABSOLUTE "${QM58X_INSTALL_PROGRAM_DIR}")
  set(QM58X_LAUNCHER_PROGRAM_DIR "${QM58X_INSTALL_PROGRAM_DIR}")
else()
  file(RELATIVE_PATH _rel "/${CMAKE_INSTALL_BINDIR}" "/${QM58X_INSTALL_PROGRAM_DIR}")
  set(QM58X_LAUNCHER_PROGRAM_DIR "\$here/${_rel}")
endif()

configure_file(${CMAKE_SOURCE_DIR}/packaging/70-qm58x.rules.in ${CMAKE_BINARY_DIR}/packaging/70-qm58x.rules @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.in ${CMAKE_BINARY_DIR}/packaging/qm58x @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QM58X_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.1.in ${CMAKE_BINARY_DIR}/packaging/qm58x.1 @ONLY)
qm58x_gzip(${CMAKE_BINARY_DIR}/packaging/qm58x.1)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${QM58X_APP_ID}.metainfo.xml @ONLY)

# The program finds the platform library beside it, the plugins one folder up.
foreach(t QM58x qm58x_platform)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${t} RUNTIME DESTINATION ${QM58X_INSTALL_PROGRAM_DIR} LIBRARY DESTINATION ${QM58X_INSTALL_PROGRAM_DIR})
  endif()
endforeach()
foreach(t QM583_plugin QM581_plugin QM582_plugin)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${t} LIBRARY DESTINATION ${QM58X_INSTALL_PROGRAM_DIR}/plugins)
  endif()
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins/ DESTINATION ${QM58X_INSTALL_PROGRAM_DIR}/plugins
        FILES_MATCHING PATTERN "*_register_map.xml")
install(FILES ${CMAKE_BINARY_DIR}/bin/usb_vid_pid_list.xml DESTINATION ${QM58X_INSTALL_PROGRAM_DIR} OPTIONAL)
install(DIRECTORY DESTINATION ${QM58X_INSTALL_PROGRAM_DIR}/firmware)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/qm58x DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QM58X_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QM58X_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-qm58x.rules DESTINATION ${QM58X_UDEV_RULES_DIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/qm58x.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon theme's copies of the window icon, one per size the image generator draws.
file(GLOB _icons ${CMAKE_SOURCE_DIR}/app/images/qm58x_*.png)
foreach(_icon ${_icons})
  string(REGEX REPLACE ".*qm58x_([0-9]+)\\.png$" "\\1" _size "${_icon}")
  install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${QM58X_ICON_NAME}.png)
endforeach()

include(Package)
