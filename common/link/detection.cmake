# Device detection, the boards' bootloader and the firmware upgrader.
target_sources(qm58x_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vtxdevicedetector.cpp ${CMAKE_CURRENT_LIST_DIR}/vtxdevicedetector.h
  ${CMAKE_CURRENT_LIST_DIR}/vtxbootloader.cpp ${CMAKE_CURRENT_LIST_DIR}/vtxbootloader.h
  ${CMAKE_CURRENT_LIST_DIR}/vtxfirmwareupgrader.cpp ${CMAKE_CURRENT_LIST_DIR}/vtxfirmwareupgrader.h
)
