# zc-host videos and contact sheets: what ffprobe finds in the video, sheets of the expected size
# with arcs in every tile, input and output side by side, and no finished-looking file when a
# render fails part way or ffmpeg is missing, and a failing ffmpeg named in one line.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# One render, a video and a sheet. 7 frames, 6 tiles of 80x45 in 3 columns: 264 = 3 * 80 + 4 * 6
# wide, 152 = 2 * (45 + 22) + 3 * 6 high.
set(sheet_layout --tiles 6 --columns 3 --tile-width 80)
run_host(render --frames 7 --size 160x90 --out-clip ${WORK}/demo.mp4 --sheet ${WORK}/sheet.png
  ${sheet_layout} ${PLUGIN})
expect_status(0 "a video and a sheet")
expect_match("${out}" "video: [^\n]*demo\\.mp4\nsheet: [^\n]*sheet\\.png\n" "a video and a sheet")
expect_video(${WORK}/demo.mp4 h264 160 90 7 "the video")
expect_png(${WORK}/sheet.png 264 152 "the sheet")
expect_missing("a finished render" ${WORK}/demo.partial.mp4 ${WORK}/sheet.partial.png)

# The same sheet dry: every tile of the first must differ from it by its arcs.
run_host(sheet --frames 7 --size 160x90 ${sheet_layout} --param Mix=0 --out ${WORK}/dry.png
  ${PLUGIN})
expect_status(0 "a dry sheet")
execute_process(COMMAND ${SHEET_CHECK} arcs ${WORK}/sheet.png ${WORK}/dry.png 7 6 3 80 160 90
  RESULT_VARIABLE status ERROR_VARIABLE err)
expect_status(0 "arcs in every tile, and labels")

# Compared: the raw frames, a video and a sheet at full tile width from one render. The video is
# twice as wide; its odd height is padded for 4:2:0 colour.
run_host(render --frames 5 --size 96x53 --compare --raw --out ${WORK}/compared
  --out-clip ${WORK}/compared.mp4 --sheet ${WORK}/compared.png --tiles 3 ${PLUGIN})
expect_status(0 "compared")
expect_video(${WORK}/compared.mp4 h264 192 54 5 "the compared video")
execute_process(COMMAND ${SHEET_CHECK} compare ${WORK}/compared.png ${WORK}/compared 96 53 30
    0 2 4
  RESULT_VARIABLE status ERROR_VARIABLE err)
expect_status(0 "input on the left, output on the right")

# A sequence whose third picture is broken stops the render there: neither the video nor the
# sheet is left, under its name or any other.
run_host(render --frames 2 --size 32x18 --out ${WORK}/broken ${PLUGIN})
expect_status(0 "the start of a sequence")
file(WRITE ${WORK}/broken/frame_0002.png "not a picture")
expect_refusal(1 "frame_0002\\.png" render --sequence ${WORK}/broken/frame_%04d.png
  --out-clip ${WORK}/failed/video.mp4 --sheet ${WORK}/failed/sheet.png ${PLUGIN})
file(GLOB left_behind ${WORK}/failed/*)
if(left_behind)
  message(SEND_ERROR "a render that failed part way left ${left_behind}")
endif()

# Without ffmpeg on the PATH: one line naming the package, and no file.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/nowhere
    ${HOST} render --frames 1 --size 32x18 --out-clip ${WORK}/unencoded.mp4 ${PLUGIN}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status(1 "no ffmpeg")
expect_match("${err}" "^zc-host render: [^\n]*apt-get install ffmpeg[^\n]*\n$" "no ffmpeg")
expect_missing("no ffmpeg" ${WORK}/unencoded.mp4 ${WORK}/unencoded.partial.mp4)

# An ffmpeg that fails: its own lines stay out of the way, its last one ends the error line.
file(MAKE_DIRECTORY ${WORK}/failing)
file(WRITE ${WORK}/failing/ffmpeg "#!/bin/sh
[ \"$1\" = -version ] && exit 0
cat >/dev/null
echo 'a first complaint' >&2
echo 'the reason it failed' >&2
exit 1
")
file(CHMOD ${WORK}/failing/ffmpeg PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}/failing:/usr/bin:/bin"
    ${HOST} render --frames 2 --size 32x18 --out-clip ${WORK}/failed.mp4 ${PLUGIN}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
drop_progress_lines(err)
expect_status(1 "a failing ffmpeg")
expect_match("${err}" "^zc-host render: ffmpeg could not write [^\n]*failed\\.mp4: the reason it failed\n$"
  "a failing ffmpeg")
expect_missing("a failing ffmpeg" ${WORK}/failed.mp4 ${WORK}/failed.partial.mp4)

# An ffmpeg that stops taking frames, as one does on a size its encoder refuses: its last line
# says why.
file(MAKE_DIRECTORY ${WORK}/stopping)
file(WRITE ${WORK}/stopping/ffmpeg "#!/bin/sh
[ \"$1\" = -version ] && exit 0
head -c 1 >/dev/null
echo 'dimensions too large for this encoder' >&2
exit 1
")
file(CHMOD ${WORK}/stopping/ffmpeg PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}/stopping:/usr/bin:/bin"
    ${HOST} render --frames 2 --size 320x180 --out-clip ${WORK}/stopped.mp4 ${PLUGIN}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
drop_progress_lines(err)
expect_status(1 "an ffmpeg that stops taking frames")
expect_match("${err}"
  "^zc-host render: ffmpeg stopped taking frames for [^\n]*stopped\\.mp4: dimensions too large for this encoder\n$"
  "an ffmpeg that stops taking frames")
expect_missing("an ffmpeg that stops taking frames" ${WORK}/stopped.mp4 ${WORK}/stopped.partial.mp4)

# Ctrl-C is answered within a second or two even while the work is stuck, here on an ffmpeg that
# takes no frames (as a huge frame keeps zc-host busy): the outputs are removed, ffmpeg, in a
# process group of its own, is stopped, and zc-host ends by the signal.
file(MAKE_DIRECTORY ${WORK}/stuck)
file(WRITE ${WORK}/stuck/ffmpeg "#!/bin/sh
[ \"$1\" = -version ] && exit 0
exec sleep 300
")
file(CHMOD ${WORK}/stuck/ffmpeg PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}/stuck:/usr/bin:/bin"
    timeout -k 60 -s INT --preserve-status 5
    ${HOST} render --frames 2 --size 320x180 --out-clip ${WORK}/stuck.mp4 ${PLUGIN}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status(130 "Ctrl-C while ffmpeg takes no frames")
expect_match("${err}" "zc-host render: interrupted; the unfinished outputs are removed\n$"
  "Ctrl-C while ffmpeg takes no frames")
expect_missing("Ctrl-C while ffmpeg takes no frames" ${WORK}/stuck.mp4 ${WORK}/stuck.partial.mp4)
