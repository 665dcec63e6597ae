# Plugin files that pass the check of their headers and then crash the loader or their own code:
# every command tries the file in a child process first and refuses it in one line, saying at
# which stage the child died and how. Files that are no library at all are refused without being
# read whole.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# In the sanitizer build AddressSanitizer would catch the plugin's crash in the child and end it
# with a report and status 1; the crash is wanted as a user's build meets it.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:handle_segv=0:handle_sigbus=0:handle_sigill=0")

set(crashes dynamic-outside far-tables ff-dynamic zero-code)
foreach(kind ${crashes} ff-symbols spin-code)
  execute_process(COMMAND ${DAMAGE} ${kind} ${PLUGIN} ${WORK}/${kind}.so RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make ${WORK}/${kind}.so")
  endif()
endforeach()

foreach(kind ${crashes})
  set(crashed "cannot load [^\n]*/${kind}\\.so: the plugin crashed while loading: segmentation fault")
  expect_refusal(1 "${crashed}" info ${WORK}/${kind}.so)
  expect_refusal(1 "${crashed}" render --frames 2 --size 32x18 --out ${WORK}/frames ${WORK}/${kind}.so)
  expect_refusal(1 "${crashed}" sheet --frames 2 --size 32x18 --out ${WORK}/sheet.png
    ${WORK}/${kind}.so)
  expect_refusal(1 "${crashed}" sweep --sweep Reach --frames 2 --size 32x18 --out ${WORK}/sweep.png
    ${WORK}/${kind}.so)
  expect_missing("${kind}: no output" ${WORK}/frames ${WORK}/sheet.png ${WORK}/sweep.png)
endforeach()

# A plugin that never finishes loading: its trial is ended, and the command with it.
expect_refusal(1 "cannot load [^\n]*/spin-code\\.so: the plugin did not finish loading within 20 s"
  info ${WORK}/spin-code.so)

# Symbol tables of 0xff bytes: the loader names a library it needs from them, thousands of bytes
# long. Its message comes on one printable line, its start and its reason kept.
expect_refusal(1 "cannot open [^\n]*/ff-symbols\\.so: (\\\\xff)+\\.\\.\\.(\\\\xff)+: cannot open shared object file: File name too long"
  info ${WORK}/ff-symbols.so)
string(LENGTH "${err}" length)
if(length GREATER 500)
  message(SEND_ERROR "the loader's message takes ${length} bytes:\n${err}")
endif()

# A device never ends, and a large file that is no library is refused from its first bytes.
expect_refusal(1 "cannot open /dev/zero: it is a device or a pipe, not a library file"
  info /dev/zero)
execute_process(COMMAND truncate -s 64G ${WORK}/huge.so RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make the sparse file ${WORK}/huge.so")
endif()
expect_refusal(1 "cannot open [^\n]*huge\\.so: it is not a library: it has no ELF header"
  info ${WORK}/huge.so)
file(REMOVE ${WORK}/huge.so)

# The sound plugin still passes its trial.
run_host(info ${PLUGIN})
expect_status(0 "info on the sound plugin")
expect_match("${out}" "Name: +Zem Corva" "info on the sound plugin")
