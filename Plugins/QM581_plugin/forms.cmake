# The QM581 receiver form and its binding table.
qm58x_add_chip_forms(qm581_forms ${CMAKE_SOURCE_DIR}/Plugins/QM581_plugin qm581receiver.cpp qm581receiver.h)
