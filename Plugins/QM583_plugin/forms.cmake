# The QM583 receiver form and its binding table, as a library of their own so the tests can build
# the tab before the plugin itself exists.
if(NOT TARGET qm583_forms)
  # uic finds receivertab.ui beside qm583receiver.cpp; listing the form as a source would make
  # every target of the including folder claim its generated header.
  qm58x_add_shared_code(qm583_forms
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583receiver.cpp
    ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin/qm583receiver.h)
  target_include_directories(qm583_forms PUBLIC ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin)
  target_link_libraries(qm583_forms PUBLIC qm58x_plugincommon)
endif()
