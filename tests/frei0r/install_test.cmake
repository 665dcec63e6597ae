# The README's install command puts the filter in ~/.frei0r-1/lib (HOME is the test's own folder),
# where ffmpeg finds it with no FREI0R_PATH; --prefix puts it in <prefix>/lib/frei0r-1.
include(${CMAKE_CURRENT_LIST_DIR}/Frei0rTest.cmake)
unset(ENV{FREI0R_PATH})
get_filename_component(build "${FILTER_DIR}/../.." ABSOLUTE)
set(ENV{ZC_BUILD_DIR} "${build}")

run(sh "${SOURCE}/adapters/frei0r/install.sh")
expect_success("install.sh")
if(NOT EXISTS "${WORK}/home/.frei0r-1/lib/zem_corva.so")
  message(SEND_ERROR "install.sh put nothing in ~/.frei0r-1/lib:\n${out}${err}")
endif()
run(ffmpeg -nostdin -v error -f lavfi -i "color=c=red@0.5:s=64x36,format=rgba" -frames:v 1
    -vf "frei0r=zem_corva:0.5" -f null -)
expect_clean_run("ffmpeg with the filter from ~/.frei0r-1/lib")

run(sh "${SOURCE}/adapters/frei0r/install.sh" --prefix "${WORK}/prefix")
expect_success("install.sh --prefix")
if(NOT EXISTS "${WORK}/prefix/lib/frei0r-1/zem_corva.so")
  message(SEND_ERROR "install.sh --prefix put nothing in <prefix>/lib/frei0r-1:\n${out}${err}")
endif()
