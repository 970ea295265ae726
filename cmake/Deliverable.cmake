# Symbol rules of the deliverables. Shared code is built as static libraries with position
# independent code and hidden visibility and linked into each deliverable, so every deliverable
# carries its own copy of the link classes and the trace core.

# A static library of shared code.
function(qm58x_add_shared_code name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# A chip's receiver form and binding table (sources in dir), as a library of their own so the tests
# can build its tab before the plugin exists. The folders that include a chip's forms.cmake share
# the one target. uic finds the form beside the source that includes its header; listing the form
# as a source would make every target of the including folder claim the generated header. Every
# chip's form class is Ui_ReceiverTab, so no binary may link two chips' forms.
function(qm58x_add_chip_forms name dir)
  if(TARGET ${name})
    return()
  endif()
  list(TRANSFORM ARGN PREPEND ${dir}/)
  qm58x_add_shared_code(${name} ${ARGN})
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC qm58x_plugincommon)
endfunction()

# A chip plugin: a MODULE named <name>.so in bin/plugins that exports only Qt's plugin entry
# points and resolves every symbol at link time.
function(qm58x_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins)
  target_link_options(${name} PRIVATE
    -Wl,--no-undefined
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map)
endfunction()

# The main program: exports nothing (no ENABLE_EXPORTS, no -rdynamic).
function(qm58x_add_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS OFF)
endfunction()

# A test executable registered with ctest; it runs offscreen in its own build folder, on a screen
# of a desktop's size (the platform's own is 800 x 800, narrower than the main window).
function(qm58x_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/offscreen-screen.json")
endfunction()
