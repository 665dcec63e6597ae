# melt (MLT) with the filter: every parameter by name, options by label, against zc-host's frames;
# then its threads (threads=2 cuts each frame into two bands drawn by one instance from two
# threads at once, real_time=-2 gives each of two workers an instance): no GL error, no crash;
# the README's line to QuickTime Animation with alpha; and a wrong label refused in one line.
include(${CMAKE_CURRENT_LIST_DIR}/Frei0rTest.cmake)
make_input_and_reference()

file(WRITE "${WORK}/profile" "description=frei0r test\nframe_rate_num=${FPS}\nframe_rate_den=1\n"
  "width=128\nheight=72\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
  "display_aspect_num=16\ndisplay_aspect_den=9\ncolorspace=709\n")
math(EXPR last "${FRAMES} - 1")
set(input -profile "${WORK}/profile" "${WORK}/input/frame_%04d.png" ttl=1 begin=0 out=${last})
set(filter -filter frei0r.zem_corva)
foreach(entry IN LISTS PARAMETERS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(APPEND filter "${name}=${value}")
endforeach()
# melt_to(<dir> [FILTER <properties>...] [CONSUMER <properties>...])
function(melt_to dir)
  cmake_parse_arguments(PARSE_ARGV 1 extra "" "" "FILTER;CONSUMER")
  file(MAKE_DIRECTORY "${WORK}/${dir}")
  run(melt -quiet ${input} ${filter} ${extra_FILTER}
      -consumer "avformat:${WORK}/${dir}/frame_%04d.png" vcodec=png pix_fmt=rgba start_number=0
      ${extra_CONSUMER})
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

melt_to(melt)
expect_clean_run("melt")
expect_reference_frames("${WORK}/melt" "melt")

# The README's line: QuickTime Animation that keeps the alpha, no silent audio track, every frame
# rendered in turn (melt's default real_time=1 may drop frames). melt 7.12 now and then (about one
# run in eight here, with or without the filter) ends its QuickTime writer at once, without a
# file, and then never returns: such a run is stopped and tried again, three times at most.
foreach(attempt RANGE 1 3)
  file(REMOVE "${WORK}/arcs.mov")
  execute_process(COMMAND melt ${input} ${filter} -consumer "avformat:${WORK}/arcs.mov"
                  vcodec=qtrle pix_fmt=argb an=1 real_time=-1
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(status EQUAL 0)
    break()
  endif()
endforeach()
expect_clean_run("melt to QuickTime Animation")
run(ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt -of compact
    "${WORK}/arcs.mov")
expect_success("ffprobe of melt's QuickTime Animation")
if(NOT out STREQUAL "stream|codec_name=qtrle|codec_type=video|pix_fmt=argb\n")
  message(SEND_ERROR "melt's QuickTime Animation is not one video stream with alpha:\n${out}")
endif()
file(MAKE_DIRECTORY "${WORK}/mov")
run(ffmpeg -nostdin -v error -i "${WORK}/arcs.mov" -start_number 0 -pix_fmt rgba
    "${WORK}/mov/frame_%04d.png")
expect_success("melt's QuickTime Animation as frames")
expect_reference_frames("${WORK}/mov" "melt to QuickTime Animation")

melt_to(threads FILTER threads=2 CONSUMER real_time=-2)
expect_clean_run("melt threads=2 real_time=-2")
run(${FRAMES_TOOL} differs "${WORK}/input" "${WORK}/threads" ${FRAMES})
expect_success("melt threads=2 real_time=-2: the effect drew")

list(REMOVE_ITEM filter "Material=corvas")
melt_to(wrong FILTER "Material=Granite")
expect_success("melt, a wrong label")
expect_match("${err}" "zem_corva: Material has no option 'Granite'; its options are: \"None\"[^\n]*\"Digital\"[^\n]*\n"
             "melt, a wrong label")
