// The quick-start layer: parameter objects and the effect base with its shader, quad and clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/ffgl/PluginBase.h"
#include "plugin/ffgl/ScreenQuad.h"
#include "plugin/ffgl/Shader.h"

namespace ffglqs {

struct Range {
  float min;
  float max;
};

class Param {
 public:
  virtual ~Param();
  const std::string& GetName() const { return name; }
  const std::string& GetDisplayName() const { return displayName; }
  void SetDisplayName(std::string text) { displayName = std::move(text); }
  FFUInt32 GetType() const { return type; }
  float GetValue() const { return value; }
  float GetDefault() const { return defaultValue; }
  virtual Range GetRange() const = 0;
  // Keeps the value valid whatever a host sends: NaN leaves it as it was, the rest is clamped.
  void SetValue(float newValue);
  // Option labels; none for other kinds.
  virtual FFUInt32 GetNumElements() const { return 0; }
  virtual const char* GetElementName(FFUInt32) const { return nullptr; }
  // The value as the host shows it; the text lives until the next call.
  virtual const char* GetValueText() const;

 protected:
  Param(std::string name, FFUInt32 type, float defaultValue);
  mutable char textBuffer[32] = {};

 private:
  std::string name;
  std::string displayName;
  FFUInt32 type;
  float defaultValue;
  float value;
};

class ParamRange : public Param {
 public:
  static std::shared_ptr<ParamRange> Create(std::string name, float value, Range range);
  Range GetRange() const override { return range; }

 private:
  ParamRange(std::string name, float value, Range range);
  Range range;
};

class ParamOption : public Param {
 public:
  static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> options,
                                             FFUInt32 defaultOption = 0);
  Range GetRange() const override;
  FFUInt32 GetNumElements() const override { return static_cast<FFUInt32>(options.size()); }
  const char* GetElementName(FFUInt32 element) const override;
  const char* GetValueText() const override;
  // The chosen label's index.
  FFUInt32 GetOption() const;

 private:
  ParamOption(std::string name, std::vector<std::string> options, FFUInt32 defaultOption);
  std::vector<std::string> options;
};

// A plugin that draws with one fragment program over a screen quad. The GL lifecycle below
// calls the hooks a derived class overrides: InitialiseGpu, Update, RenderFrame, ReleaseGpu.
class Plugin : public CFFGLPlugin {
 public:
  Plugin();
  ~Plugin() override;

  FFResult InitGL(const FFViewport& viewport) final;
  FFResult DeInitGL() final;
  FFResult ProcessOpenGL(const FFProcessOpenGL& frame) final;
  FFResult Resize(const FFViewport& viewport) override;

  virtual FFResult InitialiseGpu() { return FF_SUCCESS; }
  virtual void Update() {}
  virtual FFResult RenderFrame(const FFProcessOpenGL& frame);
  virtual void ReleaseGpu() {}

  // The effect vertex stage: i_uv = quad coordinate × maxUV.
  static const char* EffectVertexShader();
  // The header and one float uniform per range or option parameter, put before a fragment text.
  std::string PrefixFragmentText(const std::string& body) const;
  // Uploads time, deltaTime, frame, resolution, bpm, phase and every parameter uniform.
  void SendDefaultUniforms(ffglex::FFGLShader& target) const;
  void SendParams(ffglex::FFGLShader& target) const;

  float GetTime() const { return clockTime; }
  float GetDeltaTime() const { return clockDelta; }
  int GetFrame() const { return clockFrame; }
  const std::string& GetFragmentText() const { return fragmentText; }

 protected:
  void AddParam(std::shared_ptr<Param> param) { AppendParam(std::move(param)); }
  // Renames what the host shows; the GLSL uniform keeps the parameter's name.
  void SetParamDisplayName(FFUInt32 index, std::string displayName, bool raiseEvent);
  void SetFragmentShader(std::string text) { fragmentText = std::move(text); }
  ffglex::FFGLShader& EffectShader() { return shader; }
  // The program this frame draws with and gets the standard and parameter uniforms; a derived
  // class may pick a variant of the effect program made for the frame's settings.
  virtual ffglex::FFGLShader& FrameShader() { return shader; }
  const ffglex::FFGLScreenQuad& Quad() const { return quad; }

 private:
  bool InputsUsable(const FFProcessOpenGL& frame) const;
  void AdvanceClock();

  std::string fragmentText;
  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  float clockTime = 0.0f;
  float clockDelta = 0.0f;
  int clockFrame = 0;
  double lastClockTime = 0.0;
  bool clockStarted = false;
};

// An effect: exactly one video input.
class Effect : public Plugin {
 public:
  Effect();
};

}  // namespace ffglqs
