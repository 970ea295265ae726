# The QM583 receiver form and its binding table.
qm58x_add_chip_forms(qm583_forms ${CMAKE_SOURCE_DIR}/Plugins/QM583_plugin qm583receiver.cpp qm583receiver.h)
