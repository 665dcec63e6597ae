# The release package of this build: CPack writes Zem_Corva-<version>-linux-<cpu>.tar.gz with the
# plugin, zc-host, the project's licence and the manual as one page with its pictures inside.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status(0 "cpack")
set(top Zem_Corva-${VERSION}-linux-${PROCESSOR})
set(package ${WORK}/${top}.tar.gz)
if(NOT EXISTS ${package})
  message(FATAL_ERROR "cpack wrote no ${top}.tar.gz:\n${out}${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE listing)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" files "${listing}")
list(FILTER files EXCLUDE REGEX "/$")
list(SORT files)
set(expected ${top}/LICENSE ${top}/Zem_Corva-manual.html ${top}/Zem_Corva.so ${top}/zc-host)
if(NOT files STREQUAL expected)
  message(SEND_ERROR "${top}.tar.gz holds [${files}], expected [${expected}]")
endif()

# Unpacked, zc-host runs the plugin beside it, and the manual carries its pictures inside.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${WORK})
set(HOST ${WORK}/${top}/zc-host)
run_host(info ${WORK}/${top}/Zem_Corva.so)
expect_status(0 "the unpacked zc-host and plugin")
expect_match("${out}" "Plugin version: +${VERSION}\n" "the plugin reports the project's version")
file(READ ${ROOT}/docs/manual.md manual)
string(REGEX MATCHALL "\\(images/" pictures "${manual}")
list(LENGTH pictures count)
file(READ ${WORK}/${top}/Zem_Corva-manual.html page)
string(REGEX MATCHALL "<img src=\"data:image" embedded "${page}")
list(LENGTH embedded inside)
if(count EQUAL 0 OR NOT inside EQUAL count)
  message(SEND_ERROR "the manual page holds ${inside} of its ${count} pictures inside")
endif()
