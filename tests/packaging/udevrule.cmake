# The udev rule's hidraw lines follow the device list: a board added to the list, in a group of its
# own vendor or spelt without "0x", gets its line, and the bootloader keeps its own.
#   cmake -DMODULES=<cmake folder> -DLIST=<the build's device list> -DWORK=<folder> -P udevrule.cmake
include(${MODULES}/UdevRule.cmake)
file(READ "${LIST}" xml)
string(REPLACE "</Vendor>" "<Device><Pid>c4FF</Pid><Plugin>QM584_plugin</Plugin></Device></Vendor>
  <Vendor><Vid>0x1234</Vid><Device><Pid>0x10001</Pid><Plugin>PluginDialog</Plugin></Device></Vendor>" xml "${xml}")
file(WRITE "${WORK}/usb_vid_pid_list.xml" "${xml}")
qm58x_udev_hidraw_rules(rules "${WORK}/usb_vid_pid_list.xml" 0xFFF0)

string(REGEX MATCHALL "idVendor}==\"[0-9a-f]+\", ATTRS{idProduct}==\"[0-9a-f]+\"" got "${rules}")
string(REGEX REPLACE "idVendor}==\"([0-9a-f]+)\", ATTRS{idProduct}==\"([0-9a-f]+)\"" "\\1:\\2" got "${got}")
list(SORT got)
set(want fff0:0000 fff0:c42a fff0:c441 fff0:c446 fff0:c4ff 1234:0001)
list(SORT want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "hidraw lines for ${got}, expected ${want}:\n${rules}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${rules}")
set(hex4 "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"${hex4}\", ATTRS{idProduct}==\"${hex4}\", TAG\\+=\"uaccess\"$")
    message(FATAL_ERROR "not a hidraw access line: ${line}")
  endif()
endforeach()
message(STATUS "the rule names every board of the list and the bootloader")
