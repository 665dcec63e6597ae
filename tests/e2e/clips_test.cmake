# zc-host with clips as cameras and keyers make them: a phone clip with a rotation flag renders
# upright, keyed clips in every common alpha format keep their alpha, footage without alpha is
# named as the reason for a render without arcs, and a video defaults to four seconds.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(ffmpeg)
  execute_process(COMMAND ffmpeg -v error -nostdin -y ${ARGN}
    RESULT_VARIABLE failed ERROR_VARIABLE problem)
  if(failed)
    message(FATAL_ERROR "ffmpeg ${ARGN}: ${problem}")
  endif()
endfunction()

set(no_alpha "the input has no transparency[^\n]*--param \"Mask Source=Luma Key\"")

# Keyed frames of the demo figure, 64x36 (HAP needs sides divisible by 4).
run_host(render --frames 3 --size 64x36 --out ${WORK}/keyed ${PLUGIN})
expect_status(0 "the keyed frames")
set(keyed -framerate 30 -i ${WORK}/keyed/frame_%04d.png)

# A 64x36 clip flagged rotate=90 as phones write it: ffmpeg delivers it upright, 36x64.
ffmpeg(${keyed} -c:v libx264 -pix_fmt yuv420p ${WORK}/flat.mp4)
ffmpeg(-i ${WORK}/flat.mp4 -c copy -metadata:s:v:0 rotate=90 ${WORK}/phone.mp4)
run_host(render --clip ${WORK}/phone.mp4 --raw --out ${WORK}/phone ${PLUGIN})
expect_status(0 "a rotated clip")
expect_match("${out}" "^rendered 3 frames of 36x64 " "a rotated clip renders upright")
expect_size(${WORK}/phone/frame_0002.rgba 9216 "a rotated clip")
# H.264 has no alpha: the render says why it has no arcs, once.
expect_match("${err}" "^zc-host render: ${no_alpha}\n$" "footage without alpha")

# The hint comes with the first frame, while the user can still stop: a render or sweep that
# fails at the second frame has already given it.
file(MAKE_DIRECTORY ${WORK}/opaque)
ffmpeg(-f lavfi -i color=gray:s=32x18 -frames:v 1 ${WORK}/opaque/frame_0000.png)
ffmpeg(-f lavfi -i color=gray:s=16x10 -frames:v 1 ${WORK}/opaque/frame_0001.png)
foreach(command "render;--out;${WORK}/opaque-frames" "sweep;--sweep;Hue;--out;${WORK}/opaque.png")
  list(GET command 0 name)
  run_host(${command} --frames 2 --sequence ${WORK}/opaque/frame_%04d.png ${PLUGIN})
  expect_status(1 "${name} of a sequence that changes size")
  expect_match("${err}" "^zc-host ${name}: ${no_alpha}\nzc-host ${name}: [^\n]*frame_0001\\.png[^\n]*\n$"
    "${name}: the hint before the second frame's error")
endforeach()

# Every common keyed format keeps its alpha: the render sees transparency.
set(formats
  "qtrle.mov|-c:v|qtrle"
  "png.mov|-c:v|png"
  "prores.mov|-c:v|prores_ks|-profile:v|4444|-pix_fmt|yuva444p10le"
  "hap.mov|-c:v|hap|-format|hap_alpha"
  "vp9.webm|-c:v|libvpx-vp9|-pix_fmt|yuva420p")
foreach(format ${formats})
  string(REPLACE "|" ";" format "${format}")
  list(POP_FRONT format name)
  ffmpeg(${keyed} ${format} ${WORK}/${name})
  run_host(render --clip ${WORK}/${name} --raw --out ${WORK}/from-${name} ${PLUGIN})
  expect_status(0 "a keyed ${name}")
  expect_size(${WORK}/from-${name}/frame_0002.rgba 9216 "a keyed ${name}")
  if(err MATCHES "no transparency")
    message(SEND_ERROR "a keyed ${name} lost its alpha:\n${err}")
  endif()
endforeach()

# A video without --frames lasts four seconds at its rate.
run_host(render --size 32x18 --fps 10 --out-clip ${WORK}/default.mp4 ${PLUGIN})
expect_status(0 "a video by default")
expect_video(${WORK}/default.mp4 h264 32 18 40 "a video by default")
