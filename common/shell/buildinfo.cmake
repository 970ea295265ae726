# Writes the build information header: revision hash and tags of each repository the program is
# built from. Run at every build (cmake -P) so the values follow the checked-out revision; the file
# is rewritten only when they change.
#
# In:  SOURCE_DIR, OUTPUT, and for each of PARENT, COMMON and PROJECT optional <NAME>_HASH and
#      <NAME>_TAGS that the build sets; an empty one is read from the source tree's git revision.

set(git_hash "unknown")
set(git_tags "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND NOT out STREQUAL "")
    set(git_hash "${out}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} tag --points-at HEAD
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0)
      string(REGEX REPLACE "[\r\n]+" " " git_tags "${out}")
    endif()
  endif()
endif()

# A C string literal of the text.
function(c_literal var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${var} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(content "#pragma once\n\n// Generated at build time: the repositories this program was built from.\n")
foreach(repo PARENT COMMON PROJECT)
  set(hash "${${repo}_HASH}")
  set(tags "${${repo}_TAGS}")
  if(hash STREQUAL "")
    set(hash "${git_hash}")
  endif()
  if(tags STREQUAL "")
    set(tags "${git_tags}")
  endif()
  c_literal(hash "${hash}")
  c_literal(tags "${tags}")
  string(APPEND content "#define QM58X_BUILD_${repo}_HASH ${hash}\n#define QM58X_BUILD_${repo}_TAGS ${tags}\n")
endforeach()

file(WRITE ${OUTPUT}.tmp "${content}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
