// The one place that decides how GL entry points are reached: our own loader for exactly the
// functions of GlFunctions.h, or GLEW where a Windows build found one. Either way the rest of the
// code calls glFoo(...) and never knows which.
#pragma once

#if defined(ZC_GL_OWN_LOADER)
#if defined(_WIN32)

// gl.h pulls in <windows.h> unless these two are defined; defining them here keeps its macros
// (min, max, near, ERROR, ...) out of every file that draws.
#if !defined(APIENTRY)
#define APIENTRY __stdcall
#define ZC_GL_DEFINED_APIENTRY
#endif
#if !defined(WINGDIAPI)
#define WINGDIAPI __declspec(dllimport)
#define ZC_GL_DEFINED_WINGDIAPI
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#if defined(ZC_GL_DEFINED_APIENTRY)
#undef APIENTRY
#undef ZC_GL_DEFINED_APIENTRY
#endif
#if defined(ZC_GL_DEFINED_WINGDIAPI)
#undef WINGDIAPI
#undef ZC_GL_DEFINED_WINGDIAPI
#endif

#if !defined(GLAPIENTRY)
#define GLAPIENTRY __stdcall
#endif

#else
// The system's gl.h declares the GL 1.2 and 1.3 functions too, which the list loads as pointers of
// the same name: their declarations there take another name.
#define glActiveTexture zc_gl_h_glActiveTexture
#include <GL/gl.h>
#undef glActiveTexture
#include <GL/glext.h>
#endif

// Functions beyond GL 1.1 are pointers named like the functions, filled by LoadGL(); hidden in
// each module, like the rest of its symbols, so they never meet the system's exports.
#define ZC_GL_CORE11(name)
#define ZC_GL_REQUIRED(type, name) extern type name;
#define ZC_GL_OPTIONAL(type, name) extern type name;
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL

#else
#include <GL/glew.h>
#endif

namespace ffglex {
// Loads the GL entry points once per process, with a GL context current; later calls return the
// first outcome.
bool LoadGL();
// Whether the current context offers the named extension ("GL_KHR_debug").
bool ExtensionOffered(const char* name);
}  // namespace ffglex
