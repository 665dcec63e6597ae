# zc-host render's progress bar: drawn on standard error when that is a terminal (a
# pseudo-terminal made by script), never on standard output. A pipe gets no bar, only a line
# every few seconds of longer work (checked by zc_host_tests), which the checks of messages drop.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
find_program(SCRIPT script REQUIRED)

set(render render --frames 3 --size 32x18 --out ${WORK}/frames ${PLUGIN})
string(JOIN "' '" quoted ${HOST} ${render})
execute_process(COMMAND ${SCRIPT} -qec "'${quoted}' >'${WORK}/stdout.txt'" /dev/null
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status(0 "a render on a terminal")
expect_match("${out}" "\r\\[#+\\] 3/3 frames  [0-9.]+ fps  0:00 left *\r?\n$"
  "the bar on a terminal")
file(READ ${WORK}/stdout.txt report)
expect_match("${report}" "^rendered 3 frames of 32x18[^\r]*$" "standard output on a terminal")

run_host(${render})
expect_status(0 "a render into a pipe")
if(NOT err STREQUAL "")
  message(SEND_ERROR "a render into a pipe wrote more than progress lines:\n${err}")
endif()
expect_match("${out}" "^rendered 3 frames of 32x18" "a render into a pipe")

# The lines a pipe gets, should a frame of the render take seconds: each a line of its own.
set(lines "[ 33%] 1/3 frames  0.19 fps  0:10 left\n[ 66%] 2/3 frames  0.2 fps  0:05 left\n")
drop_progress_lines(lines)
if(NOT lines STREQUAL "")
  message(SEND_ERROR "progress lines are not recognised as such: ${lines}")
endif()
