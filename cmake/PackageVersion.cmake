# The Debian package's version: the project's, marked when the build carries the placeholder board
# vendor id, which sees no real kit. The "~" sorts it before the same version built for a kit, so
# installing the real build over it is an upgrade.
function(qm58x_package_version out version vendor_id placeholder)
  math(EXPR _vid "${vendor_id}")
  math(EXPR _placeholder "${placeholder}")
  if(_vid EQUAL _placeholder)
    set(${out} "${version}~placeholdervid" PARENT_SCOPE)
  else()
    set(${out} "${version}" PARENT_SCOPE)
  endif()
endfunction()
