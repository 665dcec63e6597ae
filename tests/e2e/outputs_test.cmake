# zc-host's outputs never cost a user data: an output named as any input, through a symlink or
# another spelling, or an existing folder, is refused before anything is rendered; frames replace
# an earlier run's whole; every output is checked before the first frame; and an interrupt
# leaves nothing behind.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Inputs: a keyed clip, pictures, a sequence, a symlink to the clip.
run_host(render --frames 3 --size 32x18 --out ${WORK}/seq ${PLUGIN})
expect_status(0 "the sequence")
execute_process(COMMAND ffmpeg -v error -nostdin -i ${WORK}/seq/frame_%04d.png -c:v qtrle
  ${WORK}/same.mov RESULT_VARIABLE made)
file(COPY_FILE ${WORK}/same.mov ${WORK}/same.mov.orig)
file(COPY_FILE ${WORK}/seq/frame_0000.png ${WORK}/still.png)
file(CREATE_LINK ${WORK}/same.mov ${WORK}/link.mov SYMBOLIC)
file(MAKE_DIRECTORY ${WORK}/isdir.mp4)

# Each case, split at "|": what the render reads, the output, and the line that refuses it.
set(in ${WORK})
set(cases
  "--clip|${in}/same.mov|--out-clip|${in}/same.mov|--out-clip [^\n]*same\\.mov: is the input"
  "--clip|${in}/link.mov|--out-clip|${in}/same.mov|is the input [^\n]*link\\.mov"
  "--clip|${in}/same.mov|--out-clip|${in}/seq/../same.mov|is the input [^\n]*same\\.mov"
  "--input|${in}/still.png|--sheet|${in}/./still.png|--sheet [^\n]*: is the input"
  "--sequence|${in}/seq|--sheet|${in}/seq/frame_0001.png|is the input [^\n]*frame_0001\\.png"
  "--sequence|${in}/seq|--out|${in}/seq|--out [^\n]*seq: holds the input"
  "--background|${in}/still.png|--sheet|${in}/still.png|is the input [^\n]*still\\.png"
  "--font|${in}/still.png|--sheet|${in}/still.png|is the input [^\n]*still\\.png"
  "--demo|--out-clip|${in}/isdir.mp4|isdir\\.mp4: is an existing folder"
  "--demo|--out|${in}/still.png|still\\.png: is a file, not a folder"
  "--demo|--out-clip|${in}/still.png/x.mp4|still\\.png is not a folder")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(POP_BACK case pattern)
  expect_refusal(1 "${pattern}" render ${case} ${PLUGIN})
endforeach()
expect_same_file(${WORK}/same.mov ${WORK}/same.mov.orig "the source clip, unchanged")
expect_same_file(${WORK}/still.png ${WORK}/seq/frame_0000.png "the source picture, unchanged")
if(NOT IS_DIRECTORY ${WORK}/isdir.mp4)
  message(SEND_ERROR "the folder isdir.mp4 was replaced")
endif()

# An output that cannot be written stops the render before the first frame: the video that
# could have been written is not.
expect_refusal(1 "--sheet [^\n]*still\\.png is not a folder" render --frames 2 --size 32x18
  --out-clip ${WORK}/ok.mp4 --sheet ${WORK}/still.png/x.png ${PLUGIN})
expect_missing("an output checked before rendering" ${WORK}/ok.mp4 ${WORK}/ok.partial.mp4)

# A second run at another length replaces the earlier frames whole; a folder holding other files
# is never emptied.
run_host(render --frames 3 --size 32x18 --out ${WORK}/again ${PLUGIN})
run_host(render --frames 1 --size 16x9 --out ${WORK}/again ${PLUGIN})
expect_status(0 "frames again")
expect_png(${WORK}/again/frame_0000.png 16 9 "frames again")
expect_missing("frames of the earlier run" ${WORK}/again/frame_0001.png)
file(WRITE ${WORK}/again/notes.txt "mine")
expect_refusal(1 "--out [^\n]*again: holds other files than frames \\(notes\\.txt\\)"
  render --frames 1 --size 16x9 --out ${WORK}/again ${PLUGIN})
expect_png(${WORK}/again/frame_0000.png 16 9 "a folder with other files")

# A sequence that fails on its third picture leaves no frames either.
file(MAKE_DIRECTORY ${WORK}/broken)
file(COPY_FILE ${WORK}/seq/frame_0000.png ${WORK}/broken/frame_0000.png)
file(COPY_FILE ${WORK}/seq/frame_0001.png ${WORK}/broken/frame_0001.png)
file(WRITE ${WORK}/broken/frame_0002.png "not a picture")
expect_refusal(1 "frame_0002\\.png" render --sequence ${WORK}/broken --out ${WORK}/failed/frames
  ${PLUGIN})
file(GLOB left_behind ${WORK}/failed/*)
if(left_behind)
  message(SEND_ERROR "a sequence that failed part way left ${left_behind}")
endif()

# Interrupted part way, by Ctrl-C (a job with job control keeps SIGINT) or SIGTERM: the host
# ends by the signal and leaves no file, partial or complete (ffmpeg is waited for first).
find_program(BASH bash REQUIRED)
foreach(signal INT TERM)
  set(folder ${WORK}/interrupted-${signal})
  file(MAKE_DIRECTORY ${folder})
  string(JOIN "' '" render ${HOST} render --frames 100000 --size 64x36 --out ${folder}/frames
    --out-clip ${folder}/video.mp4 --sheet ${folder}/sheet.png ${PLUGIN})
  execute_process(COMMAND ${BASH} -c "set -m
'${render}' 2>'${folder}/err.txt' & host=$!
while [ ! -s '${folder}/video.partial.mp4' ]; do sleep 0.1; done
kill -${signal} $host; wait $host; echo $?"
    WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE status ERROR_QUIET TIMEOUT 120)
  file(READ ${folder}/err.txt err)
  file(REMOVE ${folder}/err.txt)
  string(STRIP "${status}" status)
  if(signal STREQUAL "INT")
    expect_status(130 "interrupted by SIGINT")
  else()
    expect_status(143 "interrupted by SIGTERM")
  endif()
  expect_match("${err}" "zc-host render: interrupted; the unfinished outputs are removed\n$"
    "interrupted by SIG${signal}")
  file(GLOB left_behind ${folder}/*)
  if(left_behind)
    message(SEND_ERROR "an interrupted render left ${left_behind}")
  endif()
endforeach()
