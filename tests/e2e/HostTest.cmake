# What the zc-host end-to-end scripts share: running the host and checking what it did.
# Each script is run with -DHOST=<zc-host> and the variables its add_test passes.

# Drops the progress lines a render writes to a pipe every few seconds, as many as a slow or busy
# machine makes: the checks read the messages around them.
function(drop_progress_lines variable)
  string(REGEX REPLACE "\\[ *[0-9]+%\\] [0-9]+/[0-9]+ frames  [^\n]* left\n" "" text
    "${${variable}}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Runs zc-host; its exit status, standard output and standard error (without progress lines) land
# in status, out, err.
function(run_host)
  execute_process(COMMAND ${HOST} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  drop_progress_lines(err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_status expected what)
  if(NOT status STREQUAL "${expected}")
    message(SEND_ERROR "${what}: exit status '${status}', expected ${expected}\n${out}${err}")
  endif()
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(SEND_ERROR "${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()

# A refused command line: the exit status, and one line on standard error matching the pattern.
function(expect_refusal expected pattern)
  run_host(${ARGN})
  expect_status(${expected} "${ARGN}")
  if(NOT err MATCHES "^zc-host[^\n]*${pattern}[^\n]*\n$")
    message(SEND_ERROR "${ARGN}: no one line with '${pattern}' in the message:\n${err}")
  endif()
endfunction()

function(expect_same_file a b what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${what}: ${a} and ${b} differ")
  endif()
endfunction()

function(expect_size file bytes what)
  if(NOT EXISTS "${file}")
    message(SEND_ERROR "${what}: ${file} was not written")
    return()
  endif()
  file(SIZE "${file}" size)
  if(NOT size EQUAL bytes)
    message(SEND_ERROR "${what}: ${file} has ${size} bytes, expected ${bytes}")
  endif()
endfunction()

function(expect_missing what)
  foreach(file ${ARGN})
    if(EXISTS "${file}")
      message(SEND_ERROR "${what}: ${file} should not exist")
    endif()
  endforeach()
endfunction()

# A PNG's signature and the width and height of its header, as hex.
function(expect_png file width height what)
  if(NOT EXISTS "${file}")
    message(SEND_ERROR "${what}: ${file} was not written")
    return()
  endif()
  file(READ "${file}" head LIMIT 24 HEX)
  set(expected "89504e470d0a1a0a0000000d49484452")
  foreach(value ${width} ${height})
    math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" hex "${hex}")
    string(LENGTH "${hex}" length)
    math(EXPR pad "8 - ${length}")
    string(REPEAT "0" ${pad} padding)
    string(APPEND expected "${padding}${hex}")
  endforeach()
  if(NOT head STREQUAL expected)
    message(SEND_ERROR "${what}: ${file} starts ${head}, expected a PNG of ${width}x${height}")
  endif()
endfunction()

# What ffprobe says of a video's first stream: codec, pixel format, size and decoded frames.
function(expect_video file codec width height frames what)
  execute_process(COMMAND ffprobe -v error -select_streams v:0 -count_frames
      -show_entries stream=codec_name,pix_fmt,width,height,nb_read_frames
      -of default=noprint_wrappers=1 ${file}
    RESULT_VARIABLE probed OUTPUT_VARIABLE report ERROR_VARIABLE problem)
  if(NOT probed EQUAL 0)
    message(SEND_ERROR "${what}: ffprobe cannot read ${file}: ${problem}")
    return()
  endif()
  foreach(line "codec_name=${codec}" "pix_fmt=yuv420p" "width=${width}" "height=${height}"
      "nb_read_frames=${frames}")
    expect_match("${report}" "(^|\n)${line}\n" "${what}")
  endforeach()
endfunction()

# Copies of the plugin the loader must refuse, in dir: cut.so, its first 200000 bytes (a file a
# linker is still writing), and damaged.so, whose program headers are said to lie far past its
# end.
function(make_damaged_plugins dir)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND head -c 200000 ${PLUGIN} OUTPUT_FILE ${dir}/cut.so)
  file(COPY_FILE ${PLUGIN} ${dir}/damaged.so)
  execute_process(COMMAND sh -c
    "printf '\\377\\377\\377\\377' | dd of='${dir}/damaged.so' bs=1 seek=32 conv=notrunc"
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot damage ${dir}/damaged.so")
  endif()
endfunction()

# What the loader says of make_damaged_plugins' copies, before anything maps them.
set(CUT_REFUSAL "cannot open [^\n]*cut\\.so: it is cut short or damaged: segment [0-9]+ of [0-9]+ lies past its end \\(200000 bytes")
set(DAMAGED_REFUSAL "cannot open [^\n]*damaged\\.so: it is cut short or damaged: its program headers lie past its end")
