# gst-launch-1.0 with the filter between GStreamer's own GL elements, on an Xvfb of the test's:
# every parameter as a property, options by label, against zc-host's frames (the GL elements
# upload and download losslessly, so a damaged GL state of theirs shows); the README's line on a
# sequence numbered from 1; and a wrong label refused in one line.
include(${CMAKE_CURRENT_LIST_DIR}/Frei0rTest.cmake)
make_input_and_reference()

# GStreamer's property names: the display name in lower case, spaces as dashes.
set(properties)
foreach(entry IN LISTS PARAMETERS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  string(TOLOWER "${name}" property)
  string(REPLACE " " "-" property "${property}")
  list(APPEND properties "${property}=\"${value}\"")
endforeach()
math(EXPR last "${FRAMES} - 1")
set(source multifilesrc "location=${WORK}/input/frame_%04d.png" index=0 stop-index=${last}
    "caps=image/png,framerate=${FPS}/1" ! pngdec ! videoconvert ! video/x-raw,format=RGBA)
set(gl_round_trip glupload ! glcolorconvert ! gldownload ! video/x-raw,format=RGBA)

function(gst_to dir)
  file(MAKE_DIRECTORY "${WORK}/${dir}")
  run(sh ${CMAKE_CURRENT_LIST_DIR}/with-xvfb.sh gst-launch-1.0 -q ${source} ! ${gl_round_trip}
      ! frei0r-filter-zem-corva ${ARGN} ! ${gl_round_trip} ! pngenc
      ! multifilesink "location=${WORK}/${dir}/frame_%04d.png")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

gst_to(gst ${properties})
expect_clean_run("gst-launch-1.0")
expect_reference_frames("${WORK}/gst" "gst-launch-1.0")

# The README's line on a sequence numbered from 1, as ffmpeg writes them.
function(four_digits variable number)
  string(LENGTH "${number}" digits)
  math(EXPR zeros "4 - ${digits}")
  string(REPEAT "0" ${zeros} padding)
  set(${variable} "${padding}${number}" PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY "${WORK}/from-one" "${WORK}/readme")
foreach(frame RANGE ${last})
  math(EXPR next "${frame} + 1")
  four_digits(from_zero ${frame})
  four_digits(from_one ${next})
  file(COPY_FILE "${WORK}/input/frame_${from_zero}.png" "${WORK}/from-one/take_${from_one}.png")
endforeach()
run(gst-launch-1.0 -q multifilesrc "location=${WORK}/from-one/take_%04d.png" start-index=1
    "caps=image/png,framerate=${FPS}/1" ! pngdec ! videoconvert ! video/x-raw,format=RGBA
    ! frei0r-filter-zem-corva ${properties} ! pngenc
    ! multifilesink "location=${WORK}/readme/frame_%04d.png")
expect_clean_run("gst-launch-1.0, a sequence from 1")
expect_reference_frames("${WORK}/readme" "gst-launch-1.0, a sequence from 1")

list(FILTER properties EXCLUDE REGEX "^material=")
gst_to(wrong ${properties} "material=Granite")
expect_success("gst-launch-1.0, a wrong label")
expect_match("${err}" "zem_corva: Material has no option 'Granite'; its options are: \"None\"[^\n]*\"Digital\"[^\n]*\n"
             "gst-launch-1.0, a wrong label")
