# Both install scripts as the README gives them, into the shared home: they build the faces once,
# in one tree, from the packages present, and that build is what an install needs and no more:
# no tests, benchmarks or zc-host, and warnings left as warnings.
#   cmake -DSOURCE=<source dir> -DINSTALL_WORK=<folder> -DFACES=<frei0r;obs> -P faces_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Installs.cmake)
make_stand_ins()

foreach(face IN LISTS FACES)
  string(TIMESTAMP started "%s")
  run_script("${SOURCE}/adapters/${face}/install.sh")
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "adapters/${face}/install.sh: ${seconds} s")
endforeach()

set(build "$ENV{ZC_BUILD_DIR}")
file(STRINGS "${build}/CMakeCache.txt" werror REGEX "^ZC_WARNINGS_AS_ERRORS:BOOL=")
if(NOT werror STREQUAL "ZC_WARNINGS_AS_ERRORS:BOOL=OFF")
  message(SEND_ERROR "the install build stops at warnings: ${werror}")
endif()
file(GLOB_RECURSE flag_files "${build}/flags.make")
foreach(file IN LISTS flag_files)
  file(STRINGS "${file}" flags REGEX "-Werror")
  if(flags)
    message(SEND_ERROR "the install build compiles with -Werror (${file}):\n${flags}")
  endif()
endforeach()
if(NOT flag_files)
  message(SEND_ERROR "the install build in ${build} has no compile flags to read")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target help OUTPUT_VARIABLE targets)
string(REGEX MATCHALL "\\.\\.\\. [^\n ]+" targets "${targets}")
foreach(target IN LISTS targets)
  if(target MATCHES "_tests$|bench|^\\.\\.\\. zc-host$|gpu_cost|test$")
    message(SEND_ERROR "the install build has the target ${target}, which no face needs")
  endif()
endforeach()
