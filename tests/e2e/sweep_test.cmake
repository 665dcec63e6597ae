# zc-host sweep: every tile is the same frames with one parameter changed, so tiles of equal
# values are equal, tiles of other values differ, and each tile is what render makes with that
# value; options default to all of them, a row per swept parameter, or wrapped after --columns
# tiles, each sweep on rows of its own; bad names and values, and a
# sheet named as an input or not .png, refused.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
set(size 160x90)

# One sweep and its checks on a sheet of the given columns; the last tile, the given one, is also
# rendered alone for the frame check.
function(check_sweep name frames columns lastTile last)
  cmake_parse_arguments(PARSE_ARGV 5 sweep "" "" "SWEEP;PARAM;CHECKS")
  run_host(sweep ${sweep_SWEEP} ${sweep_PARAM} --frames ${frames} --size ${size}
    --tile-width 160 --out ${WORK}/${name}.png ${PLUGIN})
  expect_status(0 "${name} sweep")
  run_host(render ${sweep_PARAM} --param ${last} --frames ${frames} --size ${size} --raw
    --out ${WORK}/${name}-alone ${PLUGIN})
  expect_status(0 "${name} rendered alone with ${last}")
  math(EXPR final "${frames} - 1")
  string(LENGTH "000${final}" length)
  math(EXPR start "${length} - 4")
  string(SUBSTRING "000${final}" ${start} 4 number)
  execute_process(COMMAND ${SHEET_CHECK} sweep ${WORK}/${name}.png 160 90 ${columns}
      ${sweep_CHECKS} frame:${lastTile}:${WORK}/${name}-alone/frame_${number}.rgba
    RESULT_VARIABLE status ERROR_VARIABLE err)
  expect_status(0 "${name} sweep: ${err}")
endfunction()

# A standard parameter: only the arcs' tint changes.
check_sweep(hue 4 3 2 Hue=0.7
  SWEEP --sweep Hue --values 0.2,0.2,0.7
  CHECKS same:0:1 differs:0:2)
# Wrapped after two columns, the third value starts the second row.
check_sweep(hue-wrapped 4 2 2 Hue=0.7
  SWEEP --sweep Hue --values 0.2,0.2,0.7 --columns 2
  CHECKS same:0:1 differs:0:2)
# An option with debris on: None draws no debris, each material its own.
check_sweep(material 12 4 3 Material=Water
  SWEEP --sweep Material --values None,Corvas,corvas,Water
  PARAM --param Debris=1
  CHECKS same:1:2 differs:0:1 differs:1:3)

# By default every option, and five steps over a standard range; a row per --sweep.
run_host(sweep --sweep Material --sweep "Motion Boost" --frames 1 --size ${size} --tile-width 160
  --out ${WORK}/rows.png ${PLUGIN})
expect_status(0 "two sweeps")
expect_png(${WORK}/rows.png 1998 242 "twelve materials over five motion boosts")
# Wrapped after five: the materials on rows of 5, 5 and 2, the motion boosts on a fourth.
run_host(sweep --sweep Material --sweep "Motion Boost" --columns 5 --frames 1 --size ${size}
  --tile-width 160 --out ${WORK}/wrapped.png ${PLUGIN})
expect_status(0 "two sweeps in rows of five")
expect_png(${WORK}/wrapped.png 836 478 "twelve materials and five motion boosts, five a row")

expect_refusal(1 "no parameter 'Glow'; its parameters are: Intensity, Reach"
  sweep --sweep Glow --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(1 "Hue takes a number from 0 to 1, not '2'"
  sweep --sweep Hue --values 0,2 --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(1 "Material has no option 'Lava'"
  sweep --sweep Material --values Water,Lava --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(1 "Reach is swept, so it cannot also be set by --param Reach=1"
  sweep --sweep Reach --param Reach=1 --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(2 "--values is given once per --sweep or not at all"
  sweep --sweep Hue --sweep Reach --values 0,1 --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(2 "--sweep is required" sweep --out ${WORK}/bad.png ${PLUGIN})
expect_refusal(2 "--columns: Value 0 not in range 1 to 100"
  sweep --sweep Hue --columns 0 --out ${WORK}/bad.png ${PLUGIN})
# The sheet is checked as render's is: never one of the inputs, and named .png.
file(COPY_FILE ${WORK}/hue.png ${WORK}/hue.png.orig)
expect_refusal(1 "--out [^\n]*hue\\.png: is the input"
  sweep --input ${WORK}/hue.png --sweep Hue --out ${WORK}/./hue.png ${PLUGIN})
expect_same_file(${WORK}/hue.png ${WORK}/hue.png.orig "the input of a refused sweep")
expect_refusal(2 "--out: needs a name ending in \\.png" sweep --sweep Hue --out ${WORK}/bad.jpg
  ${PLUGIN})
expect_missing("refused sweeps" ${WORK}/bad.png ${WORK}/bad.jpg)

# Thirty frames for each value by default, on every input, a clip too; --frames changes it. The
# time of the frame shown is rounded as people read it.
find_program(FFMPEG ffmpeg REQUIRED)
execute_process(COMMAND ${FFMPEG} -v error -y -f lavfi -i testsrc=size=32x18:rate=30
    -frames:v 45 -pix_fmt yuv420p ${WORK}/clip.mp4
  RESULT_VARIABLE status ERROR_VARIABLE err)
expect_status(0 "making a 45-frame clip: ${err}")
function(expect_swept_frame what frame seconds)
  run_host(sweep --sweep Hue --values 0,1 --size 32x18 --tile-width 32 ${ARGN}
    --out ${WORK}/frames.png ${PLUGIN})
  expect_status(0 "${what}")
  expect_match("${out}" "^swept 2 tiles of frame ${frame} \\(${seconds} s\\), 32x18" "${what}")
endfunction()
expect_swept_frame("the demo" 29 0.97)
expect_swept_frame("a clip" 29 0.97 --clip ${WORK}/clip.mp4)
expect_swept_frame("a clip, --frames 8" 7 0.23 --clip ${WORK}/clip.mp4 --frames 8)
run_host(sweep --help)
expect_match("${out}" "\n  --frames [^\n]*\n[^\n]*once per value[^\n]*default 30" "sweep --help")
