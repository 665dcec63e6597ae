# zc-host render: demo frames with arcs along the outline, pictures and picture sequences in and
# out, clips through ffmpeg, and clean refusals of bad input.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")

# Demo frames, raw: the checker knows the figure and where arcs belong.
run_host(render --demo --frames 3 --fps 30 --size 320x180 --raw --out ${WORK}/raw ${PLUGIN})
expect_status(0 "three raw demo frames")
foreach(frame 0000 0001 0002)
  expect_size(${WORK}/raw/frame_${frame}.rgba 230400 "three raw demo frames")
endforeach()
execute_process(COMMAND ${CHECK} ${WORK}/raw 320 180 3 30 RESULT_VARIABLE status
  ERROR_VARIABLE err)
expect_status(0 "arcs along the outline and none far from it")

# PNG out, then that picture in: its size is the default output size.
run_host(render --frames 3 --size 96x54 --out ${WORK}/png ${PLUGIN})
expect_status(0 "PNG frames")
expect_png(${WORK}/png/frame_0000.png 96 54 "PNG frames")
run_host(render --input ${WORK}/png/frame_0000.png --raw --out ${WORK}/picture ${PLUGIN})
expect_status(0 "a picture as input")
expect_size(${WORK}/picture/frame_0000.rgba 20736 "a picture as input")
run_host(render --input ${WORK}/png/frame_0000.png --size 40x30 --raw --out ${WORK}/resized
  ${PLUGIN})
expect_status(0 "a picture as input at another size")
expect_size(${WORK}/resized/frame_0000.rgba 4800 "a picture as input at another size")

# Picture sequences: a folder (other files, a cover picture and a second take left out, and
# named) and patterns give the same frames, in the order of their numbers, not of their names.
file(WRITE ${WORK}/png/notes.txt "not a picture")
run_host(render --frames 1 --size 20x20 --out ${WORK}/cover ${PLUGIN})
file(COPY_FILE ${WORK}/cover/frame_0000.png ${WORK}/png/cover.png)
file(COPY_FILE ${WORK}/cover/frame_0000.png ${WORK}/png/b_1.png)
file(MAKE_DIRECTORY ${WORK}/numbered)
file(COPY_FILE ${WORK}/png/frame_0000.png ${WORK}/numbered/take_9.png)
file(COPY_FILE ${WORK}/png/frame_0001.png ${WORK}/numbered/take_10.png)
run_host(render --sequence ${WORK}/png --raw --out ${WORK}/folder ${PLUGIN})
expect_status(0 "a folder as input")
expect_match("${out}" "rendered 3 frames of 96x54" "a folder as input")
expect_match("${err}" "^zc-host render: took the 3 pictures named frame_%04d\\.png and left out 2 other pictures\n$"
  "a folder as input")
run_host(render --sequence ${WORK}/png/frame_%04d.png --frames 2 --raw --out ${WORK}/pattern
  ${PLUGIN})
expect_status(0 "a pattern as input")
run_host(render --sequence ${WORK}/numbered/take_%d.png --raw --out ${WORK}/numbers ${PLUGIN})
expect_status(0 "a pattern without padding as input")
foreach(frame 0000 0001)
  expect_same_file(${WORK}/folder/frame_${frame}.rgba ${WORK}/pattern/frame_${frame}.rgba
    "a folder and a pattern")
  expect_same_file(${WORK}/folder/frame_${frame}.rgba ${WORK}/numbers/frame_${frame}.rgba
    "frames in the order of their numbers")
endforeach()
expect_missing("--frames and the end of a sequence" ${WORK}/pattern/frame_0002.rgba
  ${WORK}/numbers/frame_0002.rgba)

# Pictures of one pattern but another size are refused, by name.
file(COPY_FILE ${WORK}/cover/frame_0000.png ${WORK}/png/frame_0003.png)
expect_refusal(1 "frame_0003\\.png is 20x20 where the sequence's first picture is 96x54"
  render --sequence ${WORK}/png/frame_%04d.png --out ${WORK}/sizes ${PLUGIN})

# Every option takes one value per use: the plugin after --param is the plugin.
run_host(render --param Mix=0.5 ${PLUGIN} --out ${WORK}/one-value)
expect_status(0 "one value per --param")
expect_match("${out}" "\nparameter Mix = 0\\.5\nframes: " "one value per --param")
run_host(--version)
expect_status(0 "--version")
expect_match("${out}" "^zc-host ${VERSION}\n$" "--version")

# A colour name is its colour.
foreach(case "name|Red" "hex|#ff0000" "black|black")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 background)
  run_host(render --frames 1 --size 32x18 --background "${background}" --sheet
    ${WORK}/background-${name}.png ${PLUGIN})
  expect_status(0 "--background ${background}")
endforeach()
expect_same_file(${WORK}/background-name.png ${WORK}/background-hex.png "--background Red")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/background-name.png
  ${WORK}/background-black.png RESULT_VARIABLE differs)
if(NOT differs)
  message(SEND_ERROR "--background Red shows black")
endif()

# Clips: a round trip through ffmpeg.
run_host(render --frames 3 --size 64x36 --bpm 128 --out-clip ${WORK}/demo.mp4 ${PLUGIN})
expect_status(0 "a clip out")
run_host(render --clip ${WORK}/demo.mp4 --raw --out ${WORK}/clip ${PLUGIN})
expect_status(0 "a clip in")
foreach(frame 0000 0001 0002)
  expect_size(${WORK}/clip/frame_${frame}.rgba 9216 "a clip in")
endforeach()
expect_missing("a clip in: more frames than the clip holds" ${WORK}/clip/frame_0003.rgba)

# Refusals: exit status and one line naming the fault.
set(out_dir --out ${WORK}/refused)
expect_refusal(2 "--param: needs Name=value" render --param Intensity ${out_dir} ${PLUGIN})
expect_refusal(2 "--size" render --size 320x ${out_dir} ${PLUGIN})
expect_refusal(2 "--size" render --size 0x90 ${out_dir} ${PLUGIN})
expect_refusal(2 "--frames" render --frames 0 ${out_dir} ${PLUGIN})
expect_refusal(2 "--fps" render --fps -1 ${out_dir} ${PLUGIN})
# A huge frame is said before the long silence of its first frame (here refused right after).
run_host(render --size 8000x6000 --input ${WORK}/png/frame_0000.png
  --sheet ${WORK}/png/frame_0000.png ${PLUGIN})
expect_status(1 "a huge frame")
expect_match("${err}" "^zc-host render: 8000x6000 is 48 million pixels a frame: each frame takes a while[^\n]*\nzc-host render: --sheet [^\n]*: is the input[^\n]*\n$"
  "a huge frame")
# Ranges as people write them.
expect_refusal(2 "--fps: needs a number from 0.001 to 1000, not 0 \\(" render --fps 0 ${out_dir} ${PLUGIN})
expect_refusal(2 "--bpm: needs a number from 1 to 1000, not 0 \\(" render --bpm 0 ${out_dir} ${PLUGIN})
expect_refusal(2 "--background" render --background \#12345 --sheet s.png ${PLUGIN})
expect_refusal(2 "--bogus" render --bogus ${out_dir} ${PLUGIN})
expect_refusal(2 "--demo excludes --clip" render --demo --clip a.mp4 ${out_dir} ${PLUGIN})
expect_refusal(2 "--raw requires --out" render --raw --out-clip a.mp4 ${PLUGIN})
expect_refusal(2 "--tiles requires --sheet" render --tiles 4 ${out_dir} ${PLUGIN})
expect_refusal(2 "--compare needs --out-clip or --sheet" render --compare ${out_dir} ${PLUGIN})
expect_refusal(2 "nothing to write" render ${PLUGIN})
expect_refusal(2 "plugin is required" render ${out_dir})
expect_refusal(2 "--out is required" sheet ${PLUGIN})
expect_refusal(2 "--frames is given more than once; it takes one value"
  render --frames 1 --frames 2 ${out_dir} ${PLUGIN})
expect_refusal(2 "--background: needs checker, #RRGGBB, a picture file or a colour name \\(black, white, .*\\), not red2"
  render --background red2 --sheet s.png ${PLUGIN})
expect_refusal(2 "--out-clip: needs a name ending in \\.mp4, .*, not x\\.xyz" render --out-clip x.xyz ${PLUGIN})
expect_refusal(2 "--sheet: needs a name ending in \\.png, not s\\.jpg" render --sheet s.jpg ${PLUGIN})
expect_refusal(2 "--out: needs a name ending in \\.png" sheet --out s.tif ${PLUGIN})
expect_refusal(1 "no such file: [^\n]*missing\\.mov" render --clip ${WORK}/missing.mov ${out_dir} ${PLUGIN})
expect_refusal(1 "png is a folder, not a picture" render --input ${WORK}/png ${out_dir} ${PLUGIN})
expect_refusal(1 "no such file: [^\n]*missing\\.png" render --input ${WORK}/missing.png ${out_dir} ${PLUGIN})
expect_refusal(1 "no picture" render --input ${CMAKE_CURRENT_LIST_FILE} ${out_dir} ${PLUGIN})
expect_refusal(1 "no numbered pictures" render --sequence ${WORK}/png/none_%03d.png ${out_dir}
  ${PLUGIN})
expect_refusal(1 "neither a folder nor a pattern" render --sequence ${CMAKE_CURRENT_LIST_FILE}
  ${out_dir} ${PLUGIN})
expect_refusal(1 "holds no video" render --clip ${CMAKE_CURRENT_LIST_FILE} ${out_dir} ${PLUGIN})
expect_refusal(1 "--background: no such file" render --background ${WORK}/missing.png
  --sheet ${WORK}/s.png ${PLUGIN})
expect_refusal(1 "cannot read the label font" render --font ${WORK}/missing.ttf
  --sheet ${WORK}/s.png ${PLUGIN})
expect_refusal(1 "cannot open" render ${out_dir} ${PLUGIN}.missing)
make_damaged_plugins(${WORK}/damaged)
expect_refusal(1 "${CUT_REFUSAL}" render ${out_dir} ${WORK}/damaged/cut.so)
expect_refusal(1 "${DAMAGED_REFUSAL}" render ${out_dir} ${WORK}/damaged/damaged.so)
