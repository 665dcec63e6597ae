# What the install tests share. The install scripts run as a user runs them, with HOME a folder of
# the tests' own, the build in a tree of theirs (ZC_BUILD_DIR) and apt-get and sudo standing in
# for the real ones: they must find every package present and never ask for one.
# Scripts include it with -DINSTALL_WORK (the shared folder) and -DSOURCE set.

cmake_minimum_required(VERSION 3.25)

set(home "${INSTALL_WORK}/home")
set(stand_ins "${INSTALL_WORK}/stand-ins")
set(apt_calls "${INSTALL_WORK}/apt-calls.txt")

set(ENV{HOME} "${home}")
set(ENV{ZC_BUILD_DIR} "${INSTALL_WORK}/build")
set(ENV{PATH} "${stand_ins}:$ENV{PATH}")
unset(ENV{XDG_CONFIG_HOME})
unset(ENV{FREI0R_PATH})
unset(ENV{MLT_FREI0R_PLUGIN_PATH})

# Libraries a face's module may need at run time: the C library and the system's GL and EGL (as
# glvnd or Mesa name them); libobs.so.0 for the OBS filter is added by its test.
set(SYSTEM_LIBRARIES libc.so.6 libm.so.6 ld-linux-x86-64.so.2 libdl.so.2 libpthread.so.0
    libEGL.so.1 libOpenGL.so.0 libGLX.so.0 libGL.so.1)

function(make_stand_ins)
  file(REMOVE_RECURSE "${INSTALL_WORK}")
  file(MAKE_DIRECTORY "${home}" "${stand_ins}")
  foreach(program apt-get sudo)
    file(WRITE "${stand_ins}/${program}"
         "#!/bin/sh\necho \"${program} $*\" >> '${apt_calls}'\nexit 1\n")
    file(CHMOD "${stand_ins}/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endforeach()
endfunction()

function(run_script)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(EXISTS "${apt_calls}")
    file(READ "${apt_calls}" calls)
    message(FATAL_ERROR "${ARGN} asked for packages with all of them present:\n${calls}${err}")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status '${status}'\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Fails unless every library the module names as NEEDED is one of the allowed ones.
function(expect_needs_only module)
  execute_process(COMMAND objdump -p "${module}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${module} failed")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${headers}")
  if(NOT entries)
    message(FATAL_ERROR "${module} needs no library at all: objdump read nothing")
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "NEEDED +" "" library "${entry}")
    if(NOT library IN_LIST ARGN)
      message(SEND_ERROR "${module} needs ${library} at run time, beyond the system's GL and C "
                         "library")
    endif()
  endforeach()
endfunction()

# Fails when a file, or the folder itself, is left.
function(expect_removed folder what)
  file(GLOB_RECURSE left "${folder}/*")
  if(left)
    string(REPLACE ";" "\n  " left "${left}")
    message(SEND_ERROR "${what} left files behind:\n  ${left}")
  elseif(EXISTS "${folder}")
    message(SEND_ERROR "${what} left ${folder} behind")
  endif()
endfunction()
