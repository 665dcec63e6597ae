// GLSL made SPIR-V for Vulkan by glslang: a program's fragment text as the plugin hands it to GL,
// and a vertex text written for Vulkan to feed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zc::gpucost {

using Spirv = std::vector<uint32_t>;

// A GL-style fragment text (#version 410 core, loose uniforms, samplers without bindings) taken
// as it is: the loose uniforms gathered into one uniform block, bindings and locations numbered,
// the maths untouched. Throws std::runtime_error with glslang's log when it does not translate.
Spirv GlFragmentToSpirv(const std::string& text);

// A vertex text written for Vulkan; throws as above.
Spirv VulkanVertexToSpirv(const std::string& text);

}  // namespace zc::gpucost
