# What adapters/frei0r/install.sh put in the shared home (install.faces): ~/.frei0r-1/lib/zem_corva.so,
# needing only the system's GL and C library at run time, where ffmpeg finds it with no FREI0R_PATH;
# --prefix puts it in <prefix>/lib/frei0r-1, and --uninstall takes either away again.
#   cmake -DSOURCE=<source dir> -DINSTALL_WORK=<install.faces' folder> -P install_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../install/Installs.cmake)
set(script "${SOURCE}/adapters/frei0r/install.sh")
set(installed "${home}/.frei0r-1/lib/zem_corva.so")

if(NOT EXISTS "${installed}")
  message(FATAL_ERROR "install.sh put nothing in ~/.frei0r-1/lib")
endif()
expect_needs_only("${installed}" ${SYSTEM_LIBRARIES})
set(kdenlive "${home}/.local/share/kdenlive/effects")
if(NOT EXISTS "${kdenlive}/frei0r_zem_corva.xml")
  message(SEND_ERROR "install.sh put no Kdenlive description in ~/.local/share/kdenlive/effects")
endif()

execute_process(COMMAND ffmpeg -nostdin -v error -f lavfi -i "color=c=red@0.5:s=64x36,format=rgba"
                        -frames:v 1 -vf "frei0r=zem_corva:0.5" -f null -
                RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0 OR err MATCHES "zem_corva: GL error|pass through")
  message(SEND_ERROR "ffmpeg with the filter from ~/.frei0r-1/lib: status '${status}'\n${err}")
endif()

set(prefix "${INSTALL_WORK}/frei0r-prefix")
run_script("${script}" --prefix "${prefix}")
if(NOT EXISTS "${prefix}/lib/frei0r-1/zem_corva.so")
  message(SEND_ERROR "install.sh --prefix put nothing in <prefix>/lib/frei0r-1:\n${out}")
endif()

run_script("${script}" --uninstall)
expect_removed("${home}/.frei0r-1" "install.sh --uninstall")
expect_removed("${kdenlive}" "install.sh --uninstall, Kdenlive's description")
run_script("${script}" --uninstall --prefix "${prefix}")
expect_removed("${prefix}/lib/frei0r-1" "install.sh --uninstall --prefix")
if(NOT IS_DIRECTORY "${prefix}/lib")
  message(SEND_ERROR "install.sh --uninstall --prefix removed <prefix>/lib, not its own")
endif()
