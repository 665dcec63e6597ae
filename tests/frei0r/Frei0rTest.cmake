# What the frei0r program tests share: the demo figure with alpha as input frames, one set of
# non-default values for all 21 parameters in each host's form and zc-host's, zc-host's render of
# them as the reference, and running a program with the filter found in the build folder only.
# Each script is run with -DHOST, -DPLUGIN, -DFRAMES_TOOL, -DFILTER_DIR, -DWORK and -DSOURCE.
include(${CMAKE_CURRENT_LIST_DIR}/../e2e/HostTest.cmake)

set(SIZE 128x72)
set(FPS 30)
set(FRAMES 4)
# Frames drawn by the same plugin from the same bytes at the same times: only encoding may differ.
set(TOLERANCE 2)

# Display name, frei0r value (a double from 0 to 1 over the range, or a label), zc-host value.
set(PARAMETERS
  "Intensity|0.75|3"
  "Reach|0.8|0.8"
  "Flicker|0.5|20.5"
  "Hue|0.3|0.3"
  "Thickness|0.7|0.7"
  "Motion Boost|0.9|0.9"
  "Motion Sens|0.4|0.4"
  "Motion Decay|0.5|0.495"
  "Volume 3D|0.4|0.4"
  "Mix|0.9|0.9"
  "Studio 3D|0.2|0.2"
  "Debris|0.8|0.8"
  "Collide|0.5|0.5"
  "Ground|0.25|0.25"
  "Material|corvas|Corvas"
  "Edge Smooth|0.5|0.5"
  "Inertia|0.25|0.5"
  "Scope|Person|Person"
  "Mask Source|Alpha (ZemAlpha)|Alpha (ZemAlpha)"
  "Luma Key|0.3|0.3"
  "Render Scale|Full|Full")

# The filter from the build folder and nothing of the user's: GStreamer's registry in a file of
# the test's, HOME pointed into the work folder.
set(ENV{FREI0R_PATH} "${FILTER_DIR}")
set(ENV{MLT_FREI0R_PLUGIN_PATH} "${FILTER_DIR}")
set(ENV{GST_REGISTRY} "${WORK}/gst-registry.bin")
set(ENV{HOME} "${WORK}/home")
set(ENV{ZEM_CORVA_GL_DEBUG} 1)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_success what)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: exit status '${status}'\n${out}${err}")
  endif()
endfunction()

# What the filter says once when a host hands one filter's frames to several threads.
set(SPLIT_ADVICE "zem_corva: this filter's frames are handed to several threads at once")

# No GL error reported by the filter's debug context, nothing said of passing frames through or of
# frames split over threads.
function(expect_clean_run what)
  expect_success("${what}")
  if(err MATCHES "zem_corva: GL error|pass through|${SPLIT_ADVICE}")
    message(SEND_ERROR "${what}: the filter complained:\n${err}")
  endif()
endfunction()

# zc-host's render of a sequence (a printf pattern numbered from 0) with every parameter set;
# further arguments go to the render.
function(render_reference sequence fps frames out)
  set(params)
  foreach(entry IN LISTS PARAMETERS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 2 value)
    list(APPEND params --param "${name}=${value}")
  endforeach()
  run(${HOST} render --sequence "${sequence}" --fps ${fps} --frames ${frames} ${params} ${ARGN}
      --out "${out}" "${PLUGIN}")
  expect_success("zc-host's reference in ${out}")
endfunction()

# The demo figure at a size as frames in a folder of the work folder.
function(make_demo dir size frames)
  file(MAKE_DIRECTORY "${WORK}/${dir}")
  run(${FRAMES_TOOL} demo "${WORK}/${dir}" ${size} ${frames} ${FPS})
  expect_success("demo frames in ${dir}")
endfunction()

# The input frames and zc-host's render of them with every parameter set.
function(make_input_and_reference)
  make_demo(input ${SIZE} ${FRAMES})
  render_reference("${WORK}/input/frame_%04d.png" ${FPS} ${FRAMES} "${WORK}/reference")
endfunction()

# The host's frames match zc-host's (its render with every parameter set, or the one given)
# within the tolerance, and differ from the input (the effect drew; the input given, or the demo
# figure's).
function(expect_reference_frames dir what)
  set(reference "${WORK}/reference")
  set(input "${WORK}/input")
  if(ARGC GREATER 2)
    set(reference "${ARGV2}")
  endif()
  if(ARGC GREATER 3)
    set(input "${ARGV3}")
  endif()
  run(${FRAMES_TOOL} compare "${reference}" "${dir}" ${FRAMES} ${TOLERANCE})
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}: frames differ from zc-host's\n${out}${err}")
  endif()
  run(${FRAMES_TOOL} differs "${input}" "${dir}" ${FRAMES})
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}: the frames are the input's: the effect did not draw\n${out}${err}")
  endif()
endfunction()

# How many times a line matching the expression was said; semicolons in the text would split it
# as a CMake list.
function(count_said variable expression text)
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "${expression}" said "${text}")
  list(LENGTH said times)
  set(${variable} ${times} PARENT_SCOPE)
endfunction()

# The frei0r values in parameter order.
function(frei0r_values variable)
  set(values)
  foreach(entry IN LISTS PARAMETERS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 value)
    list(APPEND values "${value}")
  endforeach()
  set(${variable} "${values}" PARENT_SCOPE)
endfunction()
