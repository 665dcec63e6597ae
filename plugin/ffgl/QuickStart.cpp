/*
 * Builds a shader plugin around a full-screen quad. Float parameters become uniforms whose
 * declarations are put before the plugin's fragment body, and InitGL compiles that text with a
 * fixed vertex shader. Each frame moves a clock from the host time, then sets the default uniforms
 * and every float parameter before drawing. Parameters clamp their values to their range, and
 * option parameters read as the index of a label.
 */
#include "plugin/ffgl/QuickStart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/ffgl/ScopedBindings.h"

namespace ffglqs {

Param::Param(std::string paramName, FFUInt32 paramType, float initial)
    : name(std::move(paramName)),
      displayName(name),
      type(paramType),
      defaultValue(initial),
      value(initial) {}

Param::~Param() = default;

// NaN is ignored and the previous value kept; infinities clamp to the ends of the range.
void Param::SetValue(float newValue) {
  if (std::isnan(newValue)) return;
  const Range range = GetRange();
  value = std::clamp(newValue, range.min, range.max);
}

// Writes into this parameter's own buffer, e.g. 0.5 as "0.500", so the next call overwrites the
// text an earlier pointer shows.
const char* Param::GetValueText() const {
  std::snprintf(textBuffer, sizeof textBuffer, "%.3f", static_cast<double>(value));
  return textBuffer;
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float value, Range range) {
  return std::shared_ptr<ParamRange>(new ParamRange(std::move(name), value, range));
}

ParamRange::ParamRange(std::string name, float value, Range valueRange)
    : Param(std::move(name), ffparam::kStandard, value), range(valueRange) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> options,
                                                 FFUInt32 defaultOption) {
  return std::shared_ptr<ParamOption>(
      new ParamOption(std::move(name), std::move(options), defaultOption));
}

ParamOption::ParamOption(std::string name, std::vector<std::string> labels, FFUInt32 defaultOption)
    : Param(std::move(name), ffparam::kOption, static_cast<float>(defaultOption)),
      options(std::move(labels)) {}

// Indices 0 to count minus one: three labels give 0 to 2, so SetValue(7) stores 2. With no labels
// the range is just 0.
Range ParamOption::GetRange() const {
  return Range{0.0f, options.empty() ? 0.0f : static_cast<float>(options.size() - 1)};
}

const char* ParamOption::GetElementName(FFUInt32 element) const {
  return element < options.size() ? options[element].c_str() : nullptr;
}

// Rounds to the nearest index and reads a negative value as 0; e.g. 1.6 gives option 2.
FFUInt32 ParamOption::GetOption() const {
  return static_cast<FFUInt32>(std::lround(std::max(0.0f, GetValue())));
}

// Falls back to the number when the rounded index names no label.
const char* ParamOption::GetValueText() const {
  const char* label = GetElementName(GetOption());
  return label ? label : Param::GetValueText();
}

namespace {
constexpr char kEffectVertexText[] = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
  gl_Position = vPosition;
  i_uv = vUV * maxUV;
}
)";

// Declares the uniforms SendDefaultUniforms sets, plus the input sampler; the parameter uniforms
// are added after it.
constexpr char kFragmentHeader[] = R"(#version 410 core
uniform vec2 resolution;
uniform float time;
uniform float deltaTime;
uniform int frame;
uniform float bpm;
uniform float phase;
in vec2 i_uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
)";

// Text and file parameters have no float value to send, so they get no uniform.
bool IsFloatUniform(const Param& param) {
  return param.GetType() != ffparam::kText && param.GetType() != ffparam::kFile;
}
}  // namespace

Plugin::Plugin() = default;
Plugin::~Plugin() = default;

const char* Plugin::EffectVertexShader() {
  return kEffectVertexText;
}

// Each float parameter becomes a uniform named exactly as the parameter, e.g. "speed" gives
// "uniform float speed;". So a name must be a valid GLSL identifier that does not clash with the
// header's.
std::string Plugin::PrefixFragmentText(const std::string& body) const {
  std::string text = kFragmentHeader;
  for (const auto& param : Params())
    if (IsFloatUniform(*param)) text += "uniform float " + param->GetName() + ";\n";
  return text + body;
}

FFResult Plugin::InitGL(const FFViewport& viewport) {
  SetViewport(viewport);
  // Short-circuits: a failed compile skips the quad and InitialiseGpu, and any failure undoes all
  // three through DeInitGL.
  const bool ready = shader.Compile(EffectVertexShader(), PrefixFragmentText(fragmentText)) &&
                     quad.Initialise() && InitialiseGpu() == FF_SUCCESS;
  if (ready) return FF_SUCCESS;
  DeInitGL();
  return FF_FAIL;
}

FFResult Plugin::DeInitGL() {
  shader.FreeGLResources();
  quad.Release();
  ReleaseGpu();
  return FF_SUCCESS;
}

FFResult Plugin::Resize(const FFViewport& viewport) {
  SetViewport(viewport);
  return FF_SUCCESS;
}

// Without host time the clock reads 0 throughout. The first frame gets deltaTime 0 and leaves
// frame as it was; each later frame adds one and takes the step in host seconds. E.g. host times
// 10.0 then 10.02 give time 10.02 and deltaTime 0.02.
void Plugin::AdvanceClock() {
  // The host clock weighs its step first, so a unit change it decides applies to this frame's
  // time.
  StepHostClock();
  const double now = HasHostTime() ? GetHostTime() : 0.0;
  clockDelta = clockStarted ? static_cast<float>(now - lastClockTime) : 0.0f;
  if (clockStarted) ++clockFrame;
  clockStarted = true;
  lastClockTime = now;
  clockTime = static_cast<float>(now);
}

// Every input the plugin needs is there and has a picture: an empty one would give the shaders
// inverted clamp ranges, which GLSL leaves undefined.
bool Plugin::InputsUsable(const FFProcessOpenGL& frame) const {
  const int needed = GetMinInputs();
  if (needed == 0) return true;
  // A null texture list, or fewer textures than the minimum, refuses the frame.
  if (!frame.inputTextures || frame.numInputTextures < static_cast<FFUInt32>(needed)) return false;
  for (int i = 0; i < needed; ++i) {
    const FFTexture* texture = frame.inputTextures[i];
    if (!texture || texture->Width == 0 || texture->Height == 0) return false;
  }
  return true;
}

FFResult Plugin::ProcessOpenGL(const FFProcessOpenGL& frame) {
  // Checked before the clock moves, so a refused frame changes nothing the next one sees.
  if (!shader.IsReady() || !InputsUsable(frame)) return FF_FAIL;
  ffglex::ScopedHostState hostState;
  AdvanceClock();
  // Update runs after the clock moves and before the program is chosen, so it sees this frame's
  // time.
  Update();
  // The uniforms go to whichever program FrameShader returns, which need not be the compiled
  // shader member.
  ffglex::FFGLShader& program = FrameShader();
  ffglex::ScopedShaderBinding bindShader(program.GetGLID());
  SendDefaultUniforms(program);
  SendParams(program);
  return RenderFrame(frame);
}

FFResult Plugin::RenderFrame(const FFProcessOpenGL&) {
  quad.Draw();
  return FF_SUCCESS;
}

void Plugin::SendDefaultUniforms(ffglex::FFGLShader& target) const {
  target.Set("time", clockTime);
  target.Set("deltaTime", clockDelta);
  target.Set("frame", clockFrame);
  target.Set("resolution", static_cast<float>(GetViewport().width),
             static_cast<float>(GetViewport().height));
  target.Set("bpm", GetBpm());
  target.Set("phase", GetBarPhase());
}

void Plugin::SendParams(ffglex::FFGLShader& target) const {
  for (const auto& param : Params())
    if (IsFloatUniform(*param)) target.Set(param->GetName().c_str(), param->GetValue());
}

// An unknown index is ignored, and so is the bool argument.
void Plugin::SetParamDisplayName(FFUInt32 index, std::string displayName, bool) {
  if (Param* param = GetParamByIndex(index)) param->SetDisplayName(std::move(displayName));
}

// Exactly one input; InputsUsable then requires that first texture to be present and non-empty.
Effect::Effect() {
  SetMinInputs(1);
  SetMaxInputs(1);
}

}  // namespace ffglqs
