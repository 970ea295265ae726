# The library's dynamic symbol table holds exactly the 24 functions, and the header and the
# version script list them in their export order.
#   cmake -DNM=<nm> -DLIBRARY=<liblinkport.so> -DHEADER=<linkport.h> -DMAP=<linkport.map> -P checkexports.cmake
set(expected
  VTXlinkportnect VTXusbDisconnect VTXusbIsConnected VTXusbFirmwareID VTXusbDebugMsg
  VTXsetI2CDevAddr VTXsetInterface VTXwriteByte VTXreadByte VTXblkWrite VTXblkRead VTXreadADC
  VTXreadPort VTXwritePort VTXsetPortAsInput VTXsetPortAsOutput VTXgetPortDirection
  VTX_SWI_Write_EN1 VTX_SWI_Write_EN2 VTX_SWI_Write_Address VTX_SWI_FLASH VTXFusePPTrim
  VTXReadSRAM VTXsendPacket)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; version node names would show as absolute symbols
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
set(sortedExpected ${expected})
list(SORT sortedExpected)
list(SORT exported)
if(NOT exported STREQUAL sortedExpected)
  string(REPLACE ";" " " got "${exported}")
  message(FATAL_ERROR "nm -D ${LIBRARY} shows: ${got}")
endif()
list(LENGTH exported count)
message(STATUS "nm -D: exactly the ${count} functions")

file(READ ${MAP} map)
string(REGEX MATCHALL "VTX[A-Za-z0-9_]+ *;" entries "${map}")
set(mapNames)
foreach(e IN LISTS entries)
  string(REGEX REPLACE " *;$" "" e "${e}")
  list(APPEND mapNames ${e})
endforeach()
if(NOT mapNames STREQUAL expected)
  message(FATAL_ERROR "linkport.map lists: ${mapNames}")
endif()

file(STRINGS ${HEADER} declarations REGEX "LINKPORT_API [a-z]+ \\*?VTX")
set(headerNames)
set(ordinal 1)
foreach(d IN LISTS declarations)
  if(NOT d MATCHES "^/\\* *([0-9]+) \\*/ LINKPORT_API [a-z]+ \\*?(VTX[A-Za-z0-9_]+)\\(")
    message(FATAL_ERROR "linkport.h: no export number on: ${d}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL ordinal)
    message(FATAL_ERROR "linkport.h: ${CMAKE_MATCH_2} is numbered ${CMAKE_MATCH_1}, expected ${ordinal}")
  endif()
  list(APPEND headerNames ${CMAKE_MATCH_2})
  math(EXPR ordinal "${ordinal} + 1")
endforeach()
if(NOT headerNames STREQUAL expected)
  message(FATAL_ERROR "linkport.h declares: ${headerNames}")
endif()
