# The manual in pictures: docs/make-manual.sh renders it small into the build folder; every
# picture it names is there, the text is the committed manual's, and the committed pictures
# stay within 3 MB.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${ROOT}/docs/make-manual.sh --quick --out ${WORK} --build ${BUILD}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status(0 "docs/make-manual.sh --quick")

file(READ ${WORK}/manual.md manual)
# Picture references without their bracket, which a CMake list would not split at.
string(REGEX MATCHALL "\\(images/[^)]+\\)" references "${manual}")
list(LENGTH references count)
if(count LESS 20)
  message(SEND_ERROR "the manual names ${count} pictures, expected a hero and a sheet per parameter")
endif()
file(GLOB pictures RELATIVE ${WORK} ${WORK}/images/*)
list(LENGTH pictures made)
if(NOT made EQUAL count)
  message(SEND_ERROR "the script made ${made} pictures for ${count} references")
endif()
foreach(reference ${references})
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" picture "${reference}")
  if(NOT EXISTS ${WORK}/${picture})
    message(SEND_ERROR "the manual names ${picture}, which was not made")
    continue()
  endif()
  file(READ ${WORK}/${picture} head LIMIT 4 HEX)
  if(NOT head MATCHES "^(89504e47|ffd8ff)")
    message(SEND_ERROR "${picture} is neither PNG nor JPEG")
  endif()
endforeach()

# The committed manual came from the same script: the same text, a picture perhaps in the other
# format at full size.
file(READ ${ROOT}/docs/manual.md committed)
foreach(text manual committed)
  string(REGEX REPLACE "\\.(png|jpg)\\)" ")" ${text} "${${text}}")
endforeach()
if(NOT manual STREQUAL committed)
  message(SEND_ERROR "docs/manual.md is not what docs/make-manual.sh writes: run it again")
endif()

file(GLOB committed_pictures ${ROOT}/docs/images/*)
set(total 0)
foreach(picture ${committed_pictures})
  file(SIZE ${picture} size)
  math(EXPR total "${total} + ${size}")
endforeach()
if(total GREATER 3145728)
  message(SEND_ERROR "docs/images holds ${total} bytes, more than 3 MB")
endif()

# The manual and the README give one figure for what debris costs.
file(READ ${ROOT}/README.md readme)
foreach(text readme committed)
  string(REGEX REPLACE "[ \n]+" " " flat "${${text}}")
  string(REGEX MATCH "debris frame costs about [^.:]* a frame without it" cost_${text} "${flat}")
endforeach()
if(NOT cost_readme OR NOT cost_readme STREQUAL cost_committed)
  message(SEND_ERROR "what debris costs: the README says '${cost_readme}', the manual '${cost_committed}'")
endif()
