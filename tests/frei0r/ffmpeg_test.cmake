# ffmpeg's frei0r filter: every parameter in order, options by label; two instances in one chain;
# a wrong label refused in one line; and with no EGL at all, frames pass through.
include(${CMAKE_CURRENT_LIST_DIR}/Frei0rTest.cmake)
# ffmpeg sends its times in milliseconds, which the plugin's clock reads as such from its sixth
# frame on: the reference is zc-host's render sending the same times.
set(FRAMES 8)
make_input_and_reference(--host-time ms)

frei0r_values(values)
list(JOIN values "|" joined)
set(input -framerate ${FPS} -start_number 0 -i "${WORK}/input/frame_%04d.png")
set(output -start_number 0 -pix_fmt rgba)

file(MAKE_DIRECTORY "${WORK}/ffmpeg")
run(ffmpeg -nostdin -v error -y ${input} -vf "frei0r=zem_corva:${joined}" ${output}
    "${WORK}/ffmpeg/frame_%04d.png")
expect_clean_run("ffmpeg")
expect_reference_frames("${WORK}/ffmpeg" "ffmpeg")

# Two instances in one chain, the second with other values: zc-host's render of zc-host's frames.
run(${HOST} render --sequence "${WORK}/reference/frame_%04d.png" --fps ${FPS} --frames ${FRAMES}
    --param Intensity=2 --param Reach=0.3 --host-time ms --out "${WORK}/reference-twice"
    "${PLUGIN}")
expect_success("zc-host's reference of two instances")
file(MAKE_DIRECTORY "${WORK}/chain")
run(ffmpeg -nostdin -v error -y ${input}
    -vf "frei0r=zem_corva:${joined},frei0r=zem_corva:0.5|0.3" ${output}
    "${WORK}/chain/frame_%04d.png")
expect_clean_run("ffmpeg, two instances")
expect_reference_frames("${WORK}/chain" "ffmpeg, two instances" "${WORK}/reference-twice")

# A wrong label: one clear line naming the labels, the run goes on.
string(REPLACE "corvas" "Granite" wrong "${joined}")
run(ffmpeg -nostdin -v error -y ${input} -frames:v 1 -vf "frei0r=zem_corva:${wrong}" -f null -)
expect_success("ffmpeg, a wrong label")
expect_match("${err}" "zem_corva: Material has no option 'Granite'; its options are: \"None\", \"Auto\"[^\n]*\"Digital\"[^\n]*\n"
             "ffmpeg, a wrong label")

# No EGL vendor at all: the frames pass through unchanged, and standard error says why once.
file(MAKE_DIRECTORY "${WORK}/no-egl")
set(ENV{__EGL_VENDOR_LIBRARY_FILENAMES} "${WORK}/no-such-vendor.json")
run(ffmpeg -nostdin -v error -y ${input} -vf "frei0r=zem_corva:${joined}" ${output}
    "${WORK}/no-egl/frame_%04d.png")
unset(ENV{__EGL_VENDOR_LIBRARY_FILENAMES})
expect_success("ffmpeg without EGL")
# Semicolons would split the matches below as a CMake list.
string(REPLACE ";" "," said_err "${err}")
run(${FRAMES_TOOL} compare "${WORK}/input" "${WORK}/no-egl" ${FRAMES} 0)
if(NOT status EQUAL 0)
  message(SEND_ERROR "ffmpeg without EGL: the frames are not the input's\n${out}${err}")
endif()
string(REGEX MATCHALL "zem_corva: no OpenGL 4.1 context through EGL[^\n]*pass through unchanged\n"
       said "${said_err}")
list(LENGTH said times)
if(NOT times EQUAL 1)
  message(SEND_ERROR "ffmpeg without EGL: said ${times} times why frames pass through:\n${said_err}")
endif()

# Nothing of ours on standard output, which is ffmpeg's stream here: one of the effect's shaders
# is swapped for one that does not compile (Mesa's own shader dump and replacement), so the
# plugin reports a compile error while the stream goes out; the stream is nut's from its first
# byte, holds no word of ours, and decodes frame for frame.
set(ENV{MESA_SHADER_CACHE_DISABLE} true)
file(MAKE_DIRECTORY "${WORK}/shaders" "${WORK}/broken" "${WORK}/piped")
set(ENV{MESA_SHADER_DUMP_PATH} "${WORK}/shaders")
run(ffmpeg -nostdin -v error ${input} -frames:v 1 -vf frei0r=zem_corva -f null -)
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
execute_process(COMMAND ffmpeg -nostdin -v error ${input} -vf frei0r=zem_corva -c:v ffv1 -f nut -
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
