# What adapters/obs/install.sh put in the shared home (install.faces): the module and its data where
# OBS looks for a user's plugins, the module exporting only OBS's entry points and needing only
# libobs and the system's GL and C library at run time; --uninstall takes it all away again.
#   cmake -DSOURCE=<source dir> -DINSTALL_WORK=<install.faces' folder> -P install_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../install/Installs.cmake)
set(plugins "${home}/.config/obs-studio/plugins")
set(module "${plugins}/zem-corva/bin/64bit/zem-corva.so")

foreach(file bin/64bit/zem-corva.so data/zem-corva.effect data/locale/en-US.ini)
  if(NOT EXISTS "${plugins}/zem-corva/${file}")
    message(FATAL_ERROR "the install has no zem-corva/${file}")
  endif()
endforeach()
expect_needs_only("${module}" ${SYSTEM_LIBRARIES} libobs.so.0)

execute_process(COMMAND nm -D --defined-only "${module}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
string(REGEX MATCHALL "[^\n]+ [A-Za-z] ([^\n]+)" lines "${symbols}")
foreach(line ${lines})
  string(REGEX REPLACE ".* [A-Za-z] " "" name "${line}")
  if(NOT name MATCHES "^obs_module_")
    message(SEND_ERROR "zem-corva.so exports ${name}, beyond OBS's module entry points")
  endif()
endforeach()
if(NOT symbols MATCHES "obs_module_load")
  message(SEND_ERROR "zem-corva.so exports no obs_module_load")
endif()

run_script("${SOURCE}/adapters/obs/install.sh" --uninstall)
expect_removed("${plugins}/zem-corva" "install.sh --uninstall")
