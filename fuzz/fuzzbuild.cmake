# The fuzz build: the suite's own libraries, built with clang and instrumented for libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets over them. It lives in a
# build folder of its own and is chosen at configure time by running this file at the end of the
# top-level project() (fuzz/run does so):
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14
#         -DCMAKE_PROJECT_QM58x_INCLUDE=<source>/fuzz/fuzzbuild.cmake
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang for libFuzzer (-DCMAKE_CXX_COMPILER=clang++-14)")
endif()

set(QM58X_FUZZ ON)
# Every target of the tree, so the fuzzer sees coverage of the suite's code, not only its own.
add_compile_options(-fsanitize=fuzzer-no-link)
set(QM58X_SANITIZE ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer" FORCE)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The targets link the suite's libraries, so they are defined once the whole tree is (a deferred
# call may not add a folder, so the folder's list is included into the top-level one).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt)
