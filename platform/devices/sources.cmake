# Device arrival and removal: the event source, its libudev backend and the simulated kit's.
target_sources(qm58x_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/deviceeventsource.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceeventsource.h
  ${CMAKE_CURRENT_LIST_DIR}/udevdevicesource.cpp ${CMAKE_CURRENT_LIST_DIR}/udevdevicesource.h
  ${CMAKE_CURRENT_LIST_DIR}/simdevicesource.cpp ${CMAKE_CURRENT_LIST_DIR}/simdevicesource.h
)
