# How the GL entry points reach the code: GLEW where the platform has it.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLEW REQUIRED)

function(zc_link_gl target)
  target_link_libraries(${target} PUBLIC GLEW::GLEW OpenGL::OpenGL)
  if(UNIX AND NOT APPLE)
    find_package(OpenGL REQUIRED COMPONENTS EGL GLX)
    target_link_libraries(${target} PUBLIC OpenGL::EGL OpenGL::GLX)
  endif()
endfunction()
