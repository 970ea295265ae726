# cmake --install: the program folder (program, plugins, register descriptions, device list,
# firmware), a launcher on the PATH, a desktop entry and the udev rule for the kit.
include(GNUInstallDirs)
set(QM58X_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/qm58x" CACHE PATH "Program folder of the installed suite")
set(QM58X_UDEV_RULES_DIR "/etc/udev/rules.d" CACHE PATH "Where the kit's udev rule goes")

# udev compares ids as lower-case hex without a prefix.
math(EXPR _vid "${QM58X_BOARD_VENDOR_ID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" _vid "${_vid}")
string(TOLOWER "${_vid}" _vid)
string(LENGTH "${_vid}" _len)
while(_len LESS 4)
  string(PREPEND _vid "0")
  math(EXPR _len "${_len} + 1")
endwhile()
set(QM58X_UDEV_VENDOR "${_vid}")

configure_file(${CMAKE_SOURCE_DIR}/packaging/70-qm58x.rules.in ${CMAKE_BINARY_DIR}/packaging/70-qm58x.rules @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.in ${CMAKE_BINARY_DIR}/packaging/qm58x @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qm58x.desktop.in ${CMAKE_BINARY_DIR}/packaging/qm58x.desktop @ONLY)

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
install(FILES ${CMAKE_BINARY_DIR}/packaging/qm58x.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-qm58x.rules DESTINATION ${QM58X_UDEV_RULES_DIR})
