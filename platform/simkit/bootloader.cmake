# The simulated kit's HID bootloader.
target_sources(qm58x_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/simbootloader.cpp ${CMAKE_CURRENT_LIST_DIR}/simbootloader.h
)
