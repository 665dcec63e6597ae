#include "bench/gpu_cost/GlslToSpirv.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <stdexcept>

namespace zc::gpucost {

namespace {

// glslang's tables live from the first translation to the end of the process.
class GlslangProcess {
 public:
  GlslangProcess() { glslang::InitializeProcess(); }
  ~GlslangProcess() { glslang::FinalizeProcess(); }
  GlslangProcess(const GlslangProcess&) = delete;
  GlslangProcess& operator=(const GlslangProcess&) = delete;
};

// Vulkan 1.0 and SPIR-V 1.0 with Vulkan's rules; relaxed, they take GL's loose uniforms and
// unbound samplers, which the automatic mapping then numbers.
Spirv ToSpirv(EShLanguage stage, const std::string& text, bool fromGl) {
  static GlslangProcess process;
  glslang::TShader shader(stage);
  const char* source = text.c_str();
  shader.setStrings(&source, 1);
  shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  if (fromGl) {
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setEnvInputVulkanRulesRelaxed();
  }
  const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
  if (!shader.parse(GetDefaultResources(), 100, false, messages))
    throw std::runtime_error(shader.getInfoLog());
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages) || !program.mapIO()) throw std::runtime_error(program.getInfoLog());
  Spirv spirv;
  spv::SpvBuildLogger logger;
  glslang::SpvOptions options;
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
  return spirv;
}

}  // namespace

Spirv GlFragmentToSpirv(const std::string& text) {
  return ToSpirv(EShLangFragment, text, true);
}

Spirv VulkanVertexToSpirv(const std::string& text) {
  return ToSpirv(EShLangVertex, text, false);
}

}  // namespace zc::gpucost
