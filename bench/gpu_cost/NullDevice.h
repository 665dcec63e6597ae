// Mesa RADV's null device: the AMD compiler (ACO) of one GPU family, without the GPU. Its
// pipelines report the driver's statistics through VK_KHR_pipeline_executable_properties.
#pragma once

#include <vulkan/vulkan_core.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/gpu_cost/GlslToSpirv.h"
#include "bench/gpu_cost/SpirvInterface.h"

namespace zc::gpucost {

// RADV's driver manifest (mesa-vulkan-drivers); empty when there is none.
std::filesystem::path RadvManifest();

class NullDevice {
 public:
  // A Vulkan instance and device of RADV's null device for family ("navi21", "polaris10",
  // "gfx1100"), its shader cache off. RADV reads the family when the instance is made, so one
  // process may hold a device of each in turn. Throws std::runtime_error.
  explicit NullDevice(const std::string& family);

  // The fragment stage's statistics by the driver's names ("VGPRs", "Inverse Throughput") in a
  // pipeline of the two stages drawing 1920x1080 into RGBA16F (integer outputs into 32-bit
  // integer) targets. Throws std::runtime_error when the pipeline is refused.
  std::map<std::string, double> FragmentStatistics(const Spirv& vertex, const Spirv& fragment,
                                                   const StageInterface& interface) const;

 private:
  struct DestroyInstance {
    void operator()(VkInstance instance) const { vkDestroyInstance(instance, nullptr); }
  };
  struct DestroyDevice {
    void operator()(VkDevice device) const { vkDestroyDevice(device, nullptr); }
  };

  std::unique_ptr<VkInstance_T, DestroyInstance> instance;
  std::unique_ptr<VkDevice_T, DestroyDevice> device;
  PFN_vkGetPipelineExecutablePropertiesKHR getExecutables = nullptr;
  PFN_vkGetPipelineExecutableStatisticsKHR getStatistics = nullptr;
};

}  // namespace zc::gpucost
