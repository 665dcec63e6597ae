/*
 * Watches the plugin's GL calls by swapping the loaded GL function pointers for wrappers that
 * record and then forward to the driver, and by taking the linker-wrapped glDrawArrays. Shader
 * creation notes the stage, and shader source keeps the plugin's text while possibly sending a
 * probe-edited copy on. Attach and link tie each program to its fragment text and list every new
 * text. useProgram and the scalar uniform setters book values under the current program, and each
 * draw may run a probe read and record a Draw. All of it lives in one function-local Trace.
 */
#include "bench/gpu_cost/GlTrace.h"

#include <algorithm>
#include <utility>

#include "plugin/ffgl/GL.h"

namespace zc::gpucost {

namespace {

struct ProgramState {
  std::string text;  // the plugin's fragment text
  // Filled by glGetUniformLocation calls, so only uniforms the plugin looked up get a name.
  std::map<GLint, std::string> uniformNames;
  // The last value set at each location, from glUniform1f or glUniform1i; ints are stored as
  // floats.
  std::map<GLint, float> values;
};

// Only the render thread calls GL.
struct Trace {
  std::map<GLuint, GLenum> shaderStage;
  std::map<GLuint, std::string> shaderText;  // the plugin's text, before a probe's edit
  // Whether the probe's edit accepted this shader's text.
  std::map<GLuint, bool> shaderProbed;
  std::map<GLuint, std::vector<GLuint>> attached;
  std::map<GLuint, ProgramState> programs;
  std::map<GLuint, bool> programProbed;
  // Distinct fragment texts in first-link order; never cleared.
  std::vector<std::string> linked;
  std::vector<Draw> draws;
  // The program from the last glUseProgram; uniform calls and draws are booked under it.
  GLuint current = 0;
  bool recording = false;
  bool reading = false;
  Probe probe;
};

Trace& trace() {
  // Function-local static, built on first use.
  static Trace state;
  return state;
}

// The driver's functions; several share a signature, so each has its own slot.
struct Originals {
  PFNGLCREATESHADERPROC createShader = nullptr;
  PFNGLSHADERSOURCEPROC shaderSource = nullptr;
  PFNGLATTACHSHADERPROC attachShader = nullptr;
  PFNGLLINKPROGRAMPROC linkProgram = nullptr;
  PFNGLUSEPROGRAMPROC useProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
  PFNGLUNIFORM1FPROC uniform1f = nullptr;
  PFNGLUNIFORM1IPROC uniform1i = nullptr;
} original;

GLuint GLAPIENTRY TraceCreateShader(GLenum stage) {
  // The stage is kept so that source and link can tell fragment shaders apart.
  const GLuint shader = original.createShader(stage);
  trace().shaderStage[shader] = stage;
  return shader;
}

void GLAPIENTRY TraceShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                  const GLint* lengths) {
  std::string text;
  // A null lengths array or a negative length means that part ends at its null terminator.
  for (GLsizei part = 0; part < count; ++part)
    text.append(strings[part], lengths && lengths[part] >= 0
                                   ? static_cast<size_t>(lengths[part])
                                   : std::char_traits<char>::length(strings[part]));
  Trace& state = trace();
  // The unedited text is what gets recorded and named; only the driver sees the edit.
  state.shaderText[shader] = text;
  std::string edited = text;
  // operator[] gives an unknown shader stage 0, so it is never edited. Without a probe edit, the
  // text passes through unchanged.
  const bool probed = state.shaderStage[shader] == GL_FRAGMENT_SHADER && state.probe.edit &&
                      state.probe.edit(edited);
  state.shaderProbed[shader] = probed;
  const GLchar* source = edited.c_str();
  // The whole text goes as one null-terminated string.
  original.shaderSource(shader, 1, &source, nullptr);
}

void GLAPIENTRY TraceAttachShader(GLuint program, GLuint shader) {
  trace().attached[program].push_back(shader);
  original.attachShader(program, shader);
}

void GLAPIENTRY TraceLinkProgram(GLuint program) {
  Trace& state = trace();
  ProgramState fresh;
  bool probed = false;
  // When several fragment shaders are attached, the last one's text and flag win.
  for (const GLuint shader : state.attached[program]) {
    if (state.shaderStage[shader] != GL_FRAGMENT_SHADER) continue;
    fresh.text = state.shaderText[shader];
    probed = state.shaderProbed[shader];
  }
  // The attach list is dropped after each link. The fresh ProgramState also discards uniform names
  // and values from an earlier link of the same program.
  state.attached.erase(program);
  state.programs[program] = fresh;
  state.programProbed[program] = probed;
  // An empty text, where no fragment shader was seen, is not listed, and a text linked twice is
  // listed once.
  if (!fresh.text.empty() &&
      std::find(state.linked.begin(), state.linked.end(), fresh.text) == state.linked.end())
    state.linked.push_back(fresh.text);
  original.linkProgram(program);
}

void GLAPIENTRY TraceUseProgram(GLuint program) {
  trace().current = program;
  original.useProgram(program);
}

GLint GLAPIENTRY TraceGetUniformLocation(GLuint program, const GLchar* name) {
  const GLint location = original.getUniformLocation(program, name);
  // Negative locations are returned to the caller but never named.
  if (location >= 0) trace().programs[program].uniformNames[location] = name;
  return location;
}

void GLAPIENTRY TraceUniform1f(GLint location, GLfloat value) {
  Trace& state = trace();
  // GL applies glUniform to the program in use, so the value is booked there.
  state.programs[state.current].values[location] = value;
  original.uniform1f(location, value);
}

void GLAPIENTRY TraceUniform1i(GLint location, GLint value) {
  Trace& state = trace();
  state.programs[state.current].values[location] = static_cast<float>(value);
  original.uniform1i(location, value);
}

template <typename Pointer>
void Install(Pointer& slot, Pointer& kept, Pointer replacement) {
  // When the slot already holds the wrapper, nothing changes. Otherwise a second install would
  // keep the wrapper as its own original, and the wrapper would call itself.
  if (slot == replacement) return;
  kept = slot;
  slot = replacement;
}

void ReadProbe(int width, int height) {
  GLint drawn = 0;
  GLint reading = 0;
  // The framebuffer the draw just wrote becomes the read source, and the previous read binding is
  // restored afterwards.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
  std::vector<float> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Reads width x height RGBA floats from the viewport's origin, rows bottom first as GL returns
  // them.
  glReadPixels(viewport[0], viewport[1], width, height, GL_RGBA, GL_FLOAT, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
  trace().probe.read(rgba, width, height);
}

}  // namespace

// Must run after GL is loaded, since each original pointer is taken from the slot it replaces.
void InstallGlTrace() {
  Install<PFNGLCREATESHADERPROC>(glCreateShader, original.createShader, &TraceCreateShader);
  Install<PFNGLSHADERSOURCEPROC>(glShaderSource, original.shaderSource, &TraceShaderSource);
  Install<PFNGLATTACHSHADERPROC>(glAttachShader, original.attachShader, &TraceAttachShader);
  Install<PFNGLLINKPROGRAMPROC>(glLinkProgram, original.linkProgram, &TraceLinkProgram);
  Install<PFNGLUSEPROGRAMPROC>(glUseProgram, original.useProgram, &TraceUseProgram);
  Install<PFNGLGETUNIFORMLOCATIONPROC>(glGetUniformLocation, original.getUniformLocation,
                                       &TraceGetUniformLocation);
  Install<PFNGLUNIFORM1FPROC>(glUniform1f, original.uniform1f, &TraceUniform1f);
  Install<PFNGLUNIFORM1IPROC>(glUniform1i, original.uniform1i, &TraceUniform1i);
}

void RecordDraws(bool on) {
  trace().recording = on;
}

void ReadProbes(bool on) {
  trace().reading = on;
}

std::vector<Draw> TakeDraws() {
  // Hands over the recorded draws and leaves the list empty.
  return std::exchange(trace().draws, {});
}

const std::vector<std::string>& LinkedTexts() {
  return trace().linked;
}

void SetProbe(Probe probe) {
  trace().probe = std::move(probe);
}

}  // namespace zc::gpucost

// glDrawArrays is a plain export: the linker sends the plugin's calls here (bench/CMakeLists.txt).
extern "C" decltype(::glDrawArrays) __real_glDrawArrays;
extern "C" void GLAPIENTRY __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using namespace zc::gpucost;
  // The real draw runs first, so a probe read sees its output.
  __real_glDrawArrays(mode, first, count);
  Trace& state = trace();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A read needs reading switched on, a current program whose fragment text the edit changed, and
  // a reader.
  if (state.reading && state.programProbed[state.current] && state.probe.read)
    ReadProbe(viewport[2], viewport[3]);
  if (!state.recording) return;
  const ProgramState& program = state.programs[state.current];
  // Width and height are the viewport's, the same area a probe reads.
  Draw draw{program.text, viewport[2], viewport[3], {}};
  for (const auto& [location, value] : program.values) {
    const auto name = program.uniformNames.find(location);
    // Values at locations never looked up by name are left out of the Draw.
    if (name != program.uniformNames.end()) draw.uniforms[name->second] = value;
  }
  state.draws.push_back(std::move(draw));
}
