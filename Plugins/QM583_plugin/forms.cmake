# The QM583 receiver form and its binding table, as a library of their own so the tests can build
# the tab before the plugin itself exists.
if(NOT TARGET qm583_forms)
  # uic finds receivertab.ui beside qm583receiver.cpp; listing the form as a source would make
  # every target of the including folder claim its generated header.
  qm58x_add_shared_code(qm583_forms
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583receiver.cpp
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583receiver.h
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583transmitter.cpp
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583transmitter.h)
  target_include_directories(qm583_forms PUBLIC ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin)
  target_link_libraries(qm583_forms PUBLIC qm58x_plugincommon)
  # The transmitter form has no source of its own here (the shared TransmitterTab takes it as a
  # TransmitterTabDescription), so uic runs explicitly and its header is handed on. A user
  # outside this folder includes ui_transmittertab.h with SKIP_AUTOUIC on that source, or its
  # AUTOUIC looks for the form beside it.
  qt6_wrap_ui(qm583_form_headers ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/transmittertab.ui)
  set_source_files_properties(${qm583_form_headers} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(qm583_forms PRIVATE ${qm583_form_headers})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583transmitter.cpp PROPERTIES SKIP_AUTOUIC ON)
  target_include_directories(qm583_forms PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endif()
