# The QM582 receiver form and its binding table.
qm58x_add_chip_forms(qm582_forms ${CMAKE_SOURCE_DIR}/Plugins/QM582_plugin qm582receiver.cpp qm582receiver.h)
