# The release package, `cmake --build --preset windows --target package`:
# build/windows/Zem_Corva-<version>-win64.zip with the DLL, zc-host.exe, the manual as one HTML
# page, an install note, the project's licence and the licences of the runtime both contain. On
# Linux the same target writes a .tar.gz with Zem_Corva.so, zc-host, the manual and the licence.

# The package must not be made without a part: the install step stops with the reason.
function(zc_package_needs condition reason)
  if(NOT ${condition})
    install(CODE "message(FATAL_ERROR \"The package needs ${reason}\")")
  endif()
endfunction()

# The manual as one page, its pictures inside it; its styles lay the pictures out wide and open
# each at full size when clicked.
find_program(ZC_PANDOC pandoc)
zc_package_needs(ZC_PANDOC "pandoc for its manual (Debian: apt-get install pandoc)")
set(ZC_MANUAL_HTML "${PROJECT_BINARY_DIR}/Zem_Corva-manual.html")
set(ZC_MANUAL_HEAD "${PROJECT_SOURCE_DIR}/packaging/manual-head.html")
if(ZC_PANDOC)
  file(GLOB manual_pictures CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/images/*")
  add_custom_command(OUTPUT "${ZC_MANUAL_HTML}"
    COMMAND "${ZC_PANDOC}" --standalone --self-contained --resource-path=.
      --include-in-header "${ZC_MANUAL_HEAD}"
      --metadata "pagetitle=Zem Corva ${PROJECT_VERSION}" -o "${ZC_MANUAL_HTML}" manual.md
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/docs"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/manual.md" "${ZC_MANUAL_HEAD}" ${manual_pictures}
    COMMENT "The manual as one HTML page"
    VERBATIM)
  add_custom_target(zc_manual_html ALL DEPENDS "${ZC_MANUAL_HTML}")
  install(FILES "${ZC_MANUAL_HTML}" DESTINATION .)
endif()

if(WIN32)
  install(TARGETS Zem_Corva zc-host RUNTIME DESTINATION .)
  configure_file(packaging/INSTALL.txt.in "${PROJECT_BINARY_DIR}/INSTALL.txt" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/INSTALL.txt" DESTINATION .)
  # The DLL and zc-host.exe are linked statically with the toolchain's runtime; Debian ships its
  # licences here.
  set(ZC_NOTICE_MINGW "/usr/share/doc/mingw-w64-common/copyright" CACHE FILEPATH
      "licence of the mingw-w64 runtime and winpthreads")
  set(ZC_NOTICE_GCC "/usr/share/doc/gcc-mingw-w64-base/copyright" CACHE FILEPATH
      "licence of libgcc and libstdc++ with the GCC Runtime Library Exception")
  set(ZC_NOTICE_GPL3 "/usr/share/common-licenses/GPL-3" CACHE FILEPATH "the GPL version 3")
  set(notices MINGW mingw-w64.txt GCC gcc-runtime.txt GPL3 GPL-3.txt)
  if(ZC_GL_LOADER STREQUAL "GLEW")
    set(ZC_NOTICE_GLEW "" CACHE FILEPATH "licence of GLEW, which the DLL links")
    list(APPEND notices GLEW glew.txt)
  endif()
  while(notices)
    list(POP_FRONT notices which name)
    if(EXISTS "${ZC_NOTICE_${which}}")
      install(FILES "${ZC_NOTICE_${which}}" DESTINATION licences RENAME ${name})
    else()
      zc_package_needs(FALSE "the licence file ZC_NOTICE_${which} ('${ZC_NOTICE_${which}}')")
    endif()
  endwhile()
  install(FILES packaging/licences-README.txt DESTINATION licences RENAME README.txt)
  install(FILES LICENSE DESTINATION licences RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Zem_Corva-${PROJECT_VERSION}-win64")
else()
  install(TARGETS Zem_Corva LIBRARY DESTINATION .)
  install(TARGETS zc-host RUNTIME DESTINATION .)
  install(FILES LICENSE DESTINATION .)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "Zem_Corva-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()

set(CPACK_PACKAGE_NAME "Zem_Corva")
set(CPACK_PACKAGE_VENDOR "Zem Corva")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Electric arcs along a keyed subject: an FFGL 2 effect")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
include(CPack)
