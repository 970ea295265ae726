# The package version marks a build with the placeholder board vendor id, however the id is spelt.
#   cmake -DMODULES=<cmake folder> -P packageversion.cmake
include(${MODULES}/PackageVersion.cmake)
set(failures 0)
foreach(case "0xFFF0;3.0.2.0~placeholdervid" "0xfff0;3.0.2.0~placeholdervid" "65520;3.0.2.0~placeholdervid"
             "0x1234;3.0.2.0" "0xFFF1;3.0.2.0" "0;3.0.2.0")
  list(GET case 0 vid)
  list(GET case 1 want)
  qm58x_package_version(got 3.0.2.0 ${vid} 0xFFF0)
  if(NOT got STREQUAL want)
    message(SEND_ERROR "vendor id ${vid}: version ${got}, expected ${want}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "every vendor id gives its version")
endif()
