# The firmware of the simulated kit's boards.
target_sources(qm58x_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chipregisters.cpp ${CMAKE_CURRENT_LIST_DIR}/chipregisters.h
  ${CMAKE_CURRENT_LIST_DIR}/simboards.cpp ${CMAKE_CURRENT_LIST_DIR}/simboards.h
)
