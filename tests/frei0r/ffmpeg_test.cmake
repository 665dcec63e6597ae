# ffmpeg's frei0r filter: every parameter in order, options by label, each frame as zc-host draws
# it in seconds from the first (ffmpeg passes milliseconds); two instances in one chain; rows
# ffmpeg pads (a width not a multiple of 16); a clip whose times ffmpeg loses, and the README's
# way round it; the hint on an opaque clip; a wrong label refused in one line; and with no EGL at
# all, frames pass through.
include(${CMAKE_CURRENT_LIST_DIR}/Frei0rTest.cmake)
set(FRAMES 8)
make_input_and_reference()

frei0r_values(values)
list(JOIN values "|" joined)
set(filter "frei0r=zem_corva:${joined}")
set(output -start_number 0 -pix_fmt rgba)
# ffmpeg_frames(<input folder> <output folder> <filter> [more ffmpeg arguments]): the demo frames
# of the input folder through the filter into PNG frames.
function(ffmpeg_frames input dir filter)
  file(MAKE_DIRECTORY "${WORK}/${dir}")
  run(ffmpeg -nostdin -v error -y -framerate ${FPS} -start_number 0
      -i "${WORK}/${input}/frame_%04d.png" ${ARGN} -vf "${filter}" ${output}
      "${WORK}/${dir}/frame_%04d.png")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

set(no_outline "zem_corva: the input has no transparency[^\n]*\n")
ffmpeg_frames(input ffmpeg "${filter}")
expect_clean_run("ffmpeg")
expect_reference_frames("${WORK}/ffmpeg" "ffmpeg")
count_said(times "${no_outline}" "${err}")
if(NOT times EQUAL 0)
  message(SEND_ERROR "ffmpeg: a clip with alpha was said to have none:\n${err}")
endif()

# Two instances in one chain, the second with other values: zc-host's render of zc-host's frames.
run(${HOST} render --sequence "${WORK}/reference/frame_%04d.png" --fps ${FPS} --frames ${FRAMES}
    --param Intensity=2 --param Reach=0.3 --out "${WORK}/reference-twice" "${PLUGIN}")
expect_success("zc-host's reference of two instances")
ffmpeg_frames(input chain "${filter},frei0r=zem_corva:0.5|0.3")
expect_clean_run("ffmpeg, two instances")
expect_reference_frames("${WORK}/chain" "ffmpeg, two instances" "${WORK}/reference-twice")

# 120 pixels wide: ffmpeg pads each row to 128, in and out.
make_demo(narrow-input 120x72 ${FRAMES})
render_reference("${WORK}/narrow-input/frame_%04d.png" ${FPS} ${FRAMES} "${WORK}/narrow-reference")
ffmpeg_frames(narrow-input narrow "${filter}")
expect_clean_run("ffmpeg, padded rows")
expect_reference_frames("${WORK}/narrow" "ffmpeg, padded rows" "${WORK}/narrow-reference"
                        "${WORK}/narrow-input")

# A still picture 80 pixels wide in QuickTime Animation with alpha: ffmpeg copies each frame into
# rows of its own and passes no time. The filter counts 1/25 s a frame, says so once, and the arcs
# move as zc-host draws them at 25 frames a second.
make_demo(still-frame 80x48 1)
file(MAKE_DIRECTORY "${WORK}/still")
run(ffmpeg -nostdin -v error -y -loop 1 -i "${WORK}/still-frame/frame_0000.png"
    -frames:v ${FRAMES} -start_number 0 "${WORK}/still/frame_%04d.png")
expect_success("the still frames")
run(ffmpeg -nostdin -v error -y -framerate ${FPS} -start_number 0
    -i "${WORK}/still/frame_%04d.png" -c:v qtrle -pix_fmt argb "${WORK}/still.mov")
expect_success("the still clip")
# clip_frames(<output folder> <filter>): still.mov through the filter into PNG frames.
function(clip_frames dir filter)
  file(MAKE_DIRECTORY "${WORK}/${dir}")
  run(ffmpeg -nostdin -v error -y -i "${WORK}/still.mov" -vf "${filter}" ${output}
      "${WORK}/${dir}/frame_%04d.png")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
clip_frames(counted "${filter}")
expect_clean_run("ffmpeg, no time")
count_said(times "zem_corva: ffmpeg [^\n]* passes no usable time [^\n]*0.04 s a frame[^\n]*\n"
           "${err}")
if(NOT times EQUAL 1)
  message(SEND_ERROR "ffmpeg, no time: said ${times} times that it counts frames:\n${err}")
endif()
render_reference("${WORK}/still/frame_%04d.png" 25 ${FRAMES} "${WORK}/counted-reference")
expect_reference_frames("${WORK}/counted" "ffmpeg, no time" "${WORK}/counted-reference"
                        "${WORK}/still")
run(${FRAMES_TOOL} moves "${WORK}/counted" ${FRAMES})
expect_success("ffmpeg, no time: the arcs move")

# The README's way to the clip's own times: pad to a multiple of 64 with transparency, crop back.
# zc-host's render of the same padded frames, cropped, is what it must give.
set(pad "pad=ceil(iw/64)*64:ih:color=black@0")
clip_frames(workaround "${pad},${filter},crop=80:48:0:0")
expect_clean_run("ffmpeg, padded and cropped")
if(err MATCHES "no usable time")
  message(SEND_ERROR "ffmpeg, padded and cropped: still no time:\n${err}")
endif()
ffmpeg_frames(still padded-still "${pad}")
expect_success("the padded still frames")
render_reference("${WORK}/padded-still/frame_%04d.png" ${FPS} ${FRAMES}
                 "${WORK}/padded-reference")
ffmpeg_frames(padded-reference workaround-reference "crop=80:48:0:0")
expect_success("zc-host's padded frames cropped")
expect_reference_frames("${WORK}/workaround" "ffmpeg, padded and cropped"
                        "${WORK}/workaround-reference" "${WORK}/still")

# An opaque clip: the hint once, however many frames and instances; none with a luma key.
set(opaque -f lavfi -i color=c=red:s=64x32:r=${FPS} -frames:v 3)
run(ffmpeg -nostdin -v error -y ${opaque} -vf "format=rgba,${filter},frei0r=zem_corva" -f null -)
expect_success("ffmpeg, an opaque clip")
count_said(times "${no_outline}" "${err}")
if(NOT times EQUAL 1)
  message(SEND_ERROR "ffmpeg, an opaque clip: said ${times} times why there are no arcs:\n${err}")
endif()
string(REPLACE "Alpha (ZemAlpha)" "Luma Key" keyed "${filter}")
run(ffmpeg -nostdin -v error -y ${opaque} -vf "format=rgba,${keyed}" -f null -)
expect_success("ffmpeg, an opaque clip with a luma key")
if(err MATCHES "no transparency")
  message(SEND_ERROR "ffmpeg, an opaque clip with a luma key: hinted at alpha:\n${err}")
endif()

# A wrong label: one clear line naming the labels, the run goes on.
string(REPLACE "corvas" "Granite" wrong "${joined}")
run(ffmpeg -nostdin -v error -y -framerate ${FPS} -start_number 0
    -i "${WORK}/input/frame_%04d.png" -frames:v 1 -vf "frei0r=zem_corva:${wrong}" -f null -)
expect_success("ffmpeg, a wrong label")
expect_match("${err}" "zem_corva: Material has no option 'Granite'; its options are: \"None\", \"Auto\"[^\n]*\"Digital\"[^\n]*\n"
             "ffmpeg, a wrong label")

# No EGL vendor at all: the frames pass through unchanged, and standard error says why once.
set(ENV{__EGL_VENDOR_LIBRARY_FILENAMES} "${WORK}/no-such-vendor.json")
ffmpeg_frames(input no-egl "${filter}")
unset(ENV{__EGL_VENDOR_LIBRARY_FILENAMES})
expect_success("ffmpeg without EGL")
set(said_err "${err}")
run(${FRAMES_TOOL} compare "${WORK}/input" "${WORK}/no-egl" ${FRAMES} 0)
if(NOT status EQUAL 0)
  message(SEND_ERROR "ffmpeg without EGL: the frames are not the input's\n${out}${err}")
endif()
count_said(times "zem_corva: no OpenGL 4.1 context through EGL[^\n]*pass through unchanged\n"
           "${said_err}")
if(NOT times EQUAL 1)
  message(SEND_ERROR "ffmpeg without EGL: said ${times} times why frames pass through:\n${said_err}")
endif()

# Nothing of ours on standard output, which is ffmpeg's stream here: one of the effect's shaders
# is swapped for one that does not compile (Mesa's own shader dump and replacement), so the
# plugin reports a compile error while the stream goes out; the stream is nut's from its first
# byte, holds no word of ours, and decodes frame for frame.
set(ENV{MESA_SHADER_CACHE_DISABLE} true)
set(demo -framerate ${FPS} -start_number 0 -i "${WORK}/input/frame_%04d.png")
file(MAKE_DIRECTORY "${WORK}/shaders" "${WORK}/broken" "${WORK}/piped")
set(ENV{MESA_SHADER_DUMP_PATH} "${WORK}/shaders")
run(ffmpeg -nostdin -v error ${demo} -frames:v 1 -vf frei0r=zem_corva -f null -)
unset(ENV{MESA_SHADER_DUMP_PATH})
expect_success("ffmpeg, the shaders dumped")
file(GLOB fragments "${WORK}/shaders/FS_*.glsl")
if(NOT fragments)
  message(FATAL_ERROR "ffmpeg, the shaders dumped: Mesa dumped no fragment shader")
endif()
list(GET fragments 0 fragment)
get_filename_component(fragment "${fragment}" NAME)
file(WRITE "${WORK}/broken/${fragment}" "#version 410 core\nvoid main() { notDeclared = 1.0; }\n")
set(ENV{MESA_SHADER_READ_PATH} "${WORK}/broken")
execute_process(COMMAND ffmpeg -nostdin -v error ${demo} -vf frei0r=zem_corva -c:v ffv1 -f nut -
                OUTPUT_FILE "${WORK}/piped.nut" ERROR_VARIABLE err RESULT_VARIABLE status
                TIMEOUT 120)
unset(ENV{MESA_SHADER_READ_PATH})
expect_success("ffmpeg to standard output")
expect_match("${err}" "Fragment Shader error" "ffmpeg to standard output, the plugin's report")
file(READ "${WORK}/piped.nut" start LIMIT 24)
if(NOT start MATCHES "^nut/multimedia container")
  message(SEND_ERROR "ffmpeg to standard output: the stream does not start as nut's: '${start}'")
endif()
file(STRINGS "${WORK}/piped.nut" ours REGEX "Shader|zem_corva|plugin")
if(ours)
  message(SEND_ERROR "ffmpeg to standard output: the stream carries words of ours: ${ours}")
endif()
execute_process(COMMAND ffmpeg -nostdin -v error -i - ${output} "${WORK}/piped/frame_%04d.png"
                INPUT_FILE "${WORK}/piped.nut" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status TIMEOUT 120)
expect_success("ffmpeg decoding the stream")
if(NOT err STREQUAL "")
  message(SEND_ERROR "ffmpeg decoding the stream: ${err}")
endif()
file(GLOB decoded "${WORK}/piped/frame_*.png")
list(LENGTH decoded count)
if(NOT count EQUAL FRAMES)
  message(SEND_ERROR "ffmpeg decoding the stream: ${count} frames of ${FRAMES}")
endif()
