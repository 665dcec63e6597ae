# melt (MLT) with the filter: every parameter by name, options by label, against zc-host's frames;
# then its threads (threads=2 cuts each frame into two bands drawn by one instance from two
# threads at once, real_time=-2 gives each of two workers an instance): no GL error, no crash;
# the README's line to QuickTime Animation with alpha; parallel processing against the serial
# render; and a wrong label refused in one line.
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
  # melt's own real_time=1 drops the frames it is late for, as a busy machine makes it.
  if(NOT extra_CONSUMER)
    set(extra_CONSUMER real_time=-1)
  endif()
  # melt 7.12 on a busy machine now and then ends at once, with status 0 and no frame written,
  # with or without the filter: such a run is made again, three times at most.
  foreach(attempt RANGE 1 3)
    file(REMOVE_RECURSE "${WORK}/${dir}")
    file(MAKE_DIRECTORY "${WORK}/${dir}")
    run(melt -quiet ${input} ${filter} ${extra_FILTER}
        -consumer "avformat:${WORK}/${dir}/frame_%04d.png" vcodec=png pix_fmt=rgba start_number=0
        ${extra_CONSUMER})
    file(GLOB written "${WORK}/${dir}/frame_*.png")
    if(NOT status EQUAL 0 OR written)
      break()
    endif()
  endforeach()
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

# Takes what the filter said of split frames out of err, how often in told.
function(take_split_advice)
  string(REGEX MATCHALL "${SPLIT_ADVICE}" said "${err}")
  list(LENGTH said times)
  string(REGEX REPLACE "${SPLIT_ADVICE}[^\n]*\n" "" rest "${err}")
  set(told ${times} PARENT_SCOPE)
  set(err "${rest}" PARENT_SCOPE)
endfunction()

melt_to(threads FILTER threads=2 CONSUMER real_time=-2)
take_split_advice()
expect_clean_run("melt threads=2 real_time=-2")
run(${FRAMES_TOOL} differs "${WORK}/input" "${WORK}/threads" ${FRAMES})
expect_success("melt threads=2 real_time=-2: the effect drew")

# Parallel processing (real_time=-2) against the serial render (real_time=-1), frame by frame, with
# debris on (every parameter set) and off (the defaults), and once with MLT's not_thread_safe list
# naming the filter (MLT then keeps one instance but hands it frames out of order). Where the
# frames are not the serial ones within 0.1% of pixels, the filter said once what to do; the
# serial render says nothing of it.
set(RUN_FRAMES 24)
file(MAKE_DIRECTORY "${WORK}/run")
run(${FRAMES_TOOL} demo "${WORK}/run" ${SIZE} ${RUN_FRAMES} ${FPS})
expect_success("demo frames for parallel processing")
set(four_frames ${input})
math(EXPR last "${RUN_FRAMES} - 1")
set(input -profile "${WORK}/profile" "${WORK}/run/frame_%04d.png" ttl=1 begin=0 out=${last})

# One parallel render into dir against the serial one; ok when its frames are the serial ones
# within 0.1% of pixels, or the filter said once what to do. How the workers share the frames is
# up to the scheduler: on a busy machine one render may go out of turn once only, which the filter
# does not take for a split, or drop a frame. Such a render is made again, three times at most.
function(expect_serial_or_told dir serial what)
  foreach(attempt RANGE 1 3)
    melt_to(${dir} ${ARGN})
    take_split_advice()
    expect_clean_run("${what}")
    run(${FRAMES_TOOL} share "${WORK}/${serial}" "${WORK}/${dir}" ${RUN_FRAMES} 3 0.1)
    if(status EQUAL 0 OR told EQUAL 1)
      return()
    endif()
    string(APPEND misses "attempt ${attempt}: said ${told} times\n${out}${err}")
  endforeach()
  message(SEND_ERROR "${what}: the frames are not the serial render's, and the filter did not "
                     "say once what to do, in three renders\n${misses}")
endfunction()

function(parallel_against_serial name)
  melt_to(${name}-serial CONSUMER real_time=-1)
  expect_clean_run("melt real_time=-1, ${name}")
  expect_serial_or_told(${name}-parallel ${name}-serial "melt real_time=-2, ${name}"
                        CONSUMER real_time=-2)
endfunction()

parallel_against_serial(debris)
set(every_parameter ${filter})
set(filter -filter frei0r.zem_corva)
parallel_against_serial(defaults)
set(filter ${every_parameter})

# MLT reads the list from its data folder, which MLT_DATA moves: a copy naming the filter too.
set(mlt_data /usr/share/mlt-7)
if(EXISTS "${mlt_data}/frei0r/not_thread_safe.txt")
  file(MAKE_DIRECTORY "${WORK}/mlt-data/frei0r")
  file(GLOB entries RELATIVE "${mlt_data}" "${mlt_data}/*")
  foreach(entry IN LISTS entries)
    if(NOT entry STREQUAL "frei0r")
      file(CREATE_LINK "${mlt_data}/${entry}" "${WORK}/mlt-data/${entry}" SYMBOLIC)
    endif()
  endforeach()
  file(GLOB entries "${mlt_data}/frei0r/*")
  file(COPY ${entries} DESTINATION "${WORK}/mlt-data/frei0r")
  file(APPEND "${WORK}/mlt-data/frei0r/not_thread_safe.txt" "zem_corva\n")
  set(ENV{MLT_DATA} "${WORK}/mlt-data")
  expect_serial_or_told(listed debris-serial "melt real_time=-2, on MLT's not_thread_safe list"
                        CONSUMER real_time=-2)
  unset(ENV{MLT_DATA})
else()
  message(STATUS "no ${mlt_data}/frei0r/not_thread_safe.txt: MLT's list left untried")
endif()
set(input ${four_frames})

list(REMOVE_ITEM filter "Material=corvas")
melt_to(wrong FILTER "Material=Granite")
expect_success("melt, a wrong label")
expect_match("${err}" "zem_corva: Material has no option 'Granite'; its options are: \"None\"[^\n]*\"Digital\"[^\n]*\n"
             "melt, a wrong label")
