# Turns a .glsl file into a header holding one k-prefixed text constant.
# Name rule: words of the file stem split at '_'; words of one or two characters are upper-cased
# ("inertia_fs" -> kInertiaFS), longer ones capitalised ("mask_blur" -> kMaskBlur).
function(zc_glsl_constant_name stem out)
  string(REPLACE "_" ";" words "${stem}")
  set(name "k")
  foreach(word IN LISTS words)
    string(LENGTH "${word}" len)
    if(len LESS_EQUAL 2)
      string(TOUPPER "${word}" word)
    else()
      string(SUBSTRING "${word}" 0 1 first)
      string(SUBSTRING "${word}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      set(word "${first}${rest}")
    endif()
    string(APPEND name "${word}")
  endforeach()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P EmbedGlsl.cmake
  file(READ "${INPUT}" text)
  string(FIND "${text}" ")zcglsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
  endif()
  file(WRITE "${OUTPUT}.tmp"
       "// Generated from ${INPUT}; edit the .glsl file instead.\n#pragma once\n"
       "inline constexpr const char ${NAME}[] = R\"zcglsl(${text})zcglsl\";\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(ZC_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# zc_embed_glsl(<target> <file.glsl>...): generates <dir>/<stem>.glsl.h under the build tree's
# generated/ folder, includable as "<source dir relative to the top>/<stem>.glsl.h". Callable
# from any folder; the rules are made by zc_generate_glsl in the target's own folder, where the
# build system needs them.
function(zc_embed_glsl target)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZC_GLSL_${target} "${abs}")
  endforeach()
endfunction()

function(zc_generate_glsl target)
  get_property(sources GLOBAL PROPERTY ZC_GLSL_${target})
  set(outputs "")
  foreach(abs IN LISTS sources)
    get_filename_component(stem "${abs}" NAME_WE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    get_filename_component(reldir "${rel}" DIRECTORY)
    set(out "${PROJECT_BINARY_DIR}/generated/${reldir}/${stem}.glsl.h")
    zc_glsl_constant_name("${stem}" name)
    add_custom_command(
      OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -DINPUT=${abs} -DOUTPUT=${out} -DNAME=${name} -P "${ZC_EMBED_SCRIPT}"
      DEPENDS "${abs}" "${ZC_EMBED_SCRIPT}"
      COMMENT "Embedding ${rel}" VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  # One target owns the rules, so parallel builds never run the same one twice.
  add_custom_target(${target}_glsl DEPENDS ${outputs})
  add_dependencies(${target} ${target}_glsl)
  target_include_directories(${target} PUBLIC "${PROJECT_BINARY_DIR}/generated")
endfunction()
