/*
 * Reads the compiler statistics of a fragment shader by building a graphics pipeline on the device
 * RADV offers for a GPU family named through RADV_FORCE_FAMILY. The NullDevice constructor first
 * tries the family in a forked child. It then sets the environment so the Vulkan loader sees only
 * the RADV manifest, creates an instance, picks the physical device whose name carries the family,
 * and enables pipeline executable properties. FragmentStatistics builds set layouts, shader
 * modules and a dynamic-rendering pipeline that captures statistics, then maps each statistic name
 * of the fragment executable to its value. Every object made for one call is wrapped so it is
 * destroyed when the call returns or throws.
 */
#include "bench/gpu_cost/NullDevice.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace zc::gpucost {

namespace {

namespace fs = std::filesystem;

// AttachmentFormats skips locations at or above this, so an output written at location 8 or higher
// gets no attachment.
constexpr uint32_t kMaxAttachments = 8;
// The push constant range always spans bytes 0 to 128 for every graphics stage, whatever the
// shaders declare.
constexpr uint32_t kPushConstantBytes = 128;
// The viewport uses these sizes, and the scissor casts them to 1920 by 1080.
constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

// A Vulkan structure zeroed but for its type.
template <typename Structure>
Structure Described(VkStructureType type) {
  Structure structure{};
  structure.sType = type;
  return structure;
}

// Any result other than VK_SUCCESS throws, positive codes such as VK_INCOMPLETE included. The
// message names the step and its number, e.g. "vkCreateDevice failed (VkResult -3)".
void Check(VkResult result, const std::string& what) {
  if (result != VK_SUCCESS)
    throw std::runtime_error(what + " failed (VkResult " + std::to_string(result) + ")");
}

// A device's object, destroyed with it when it goes.
template <typename Handle, auto Destroy>
class DeviceObject {
 public:
  // Takes the handle over. The device must outlive this wrapper, because the destructor passes it
  // to Destroy.
  DeviceObject(VkDevice device, Handle handle) : device(device), handle(handle) {}
  ~DeviceObject() {
    // A wrapper holding VK_NULL_HANDLE destroys nothing.
    if (handle != VK_NULL_HANDLE) Destroy(device, handle, nullptr);
  }
  // Copying is deleted so that no handle is destroyed twice. Declaring it also suppresses the
  // implicit move, so a wrapper can only be returned as a prvalue, as MakeModule does with its
  // braced return.
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;
  Handle get() const { return handle; }

 private:
  VkDevice device;
  Handle handle;
};

using ShaderModule = DeviceObject<VkShaderModule, &vkDestroyShaderModule>;
using SetLayout = DeviceObject<VkDescriptorSetLayout, &vkDestroyDescriptorSetLayout>;
using PipelineLayout = DeviceObject<VkPipelineLayout, &vkDestroyPipelineLayout>;
using Pipeline = DeviceObject<VkPipeline, &vkDestroyPipeline>;

// Goes through unsigned char because std::toupper is undefined on negative char values. For
// example, "abc1" becomes "ABC1".
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Points the loader at RADV alone and RADV at the family's null device.
void SelectNullDevice(const std::string& family) {
  // RadvManifest returns an empty path when no manifest is found, and that case is reported here.
  const fs::path manifest = RadvManifest();
  if (manifest.empty()) throw std::runtime_error("no RADV driver manifest (mesa-vulkan-drivers)");
  // Setting both the current and the older variable name makes the loader load only this manifest.
  // The final 1 overwrites any value already set.
  for (const char* variable : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES"})
    setenv(variable, manifest.c_str(), 1);
  setenv("RADV_FORCE_FAMILY", family.c_str(), 1);
  // Turning off Mesa's on-disk shader cache means each pipeline is compiled anew rather than read
  // back from the cache.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

// RADV aborts the process on a family it does not know, so a child meets it first, silently.
bool RadvKnows(const std::string& family) {
  // The child inherits the parent's environment and only changes its own copy, so the parent sets
  // the same variables later in the constructor.
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start a process to try RADV's " + family);
  if (child == 0) {
    // Sends the child's stderr to /dev/null so an abort message stays hidden. If open fails,
    // stderr is left as it was.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    SelectNullDevice(family);
    auto application = Described<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    application.apiVersion = VK_API_VERSION_1_3;
    auto info = Described<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t count = 0;
    const bool made = vkCreateInstance(&info, nullptr, &instance) == VK_SUCCESS &&
                      vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS;
    // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent. The
    // instance is never destroyed because the process ends here.
    _exit(made ? 0 : 1);
  }
  int status = 0;
  // The wait is retried when a signal interrupts it. Any other waitpid error counts as an unknown
  // family.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  // A child killed by RADV's abort did not exit normally, so it yields false, and so does exit
  // status 1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Uses the two-call enumeration: first the count, then the handles.
VkPhysicalDevice OnlyDevice(VkInstance instance, const std::string& family) {
  uint32_t count = 0;
  Check(vkEnumeratePhysicalDevices(instance, &count, nullptr), "vkEnumeratePhysicalDevices");
  std::vector<VkPhysicalDevice> devices(count);
  Check(vkEnumeratePhysicalDevices(instance, &count, devices.data()), "vkEnumeratePhysicalDevices");
  // A family "abc" is looked for as "(RADV ABC)" anywhere in the device name. The first device
  // that matches is returned.
  const std::string wanted = "(RADV " + Upper(family) + ")";
  for (VkPhysicalDevice device : devices) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    if (std::string(properties.deviceName).find(wanted) != std::string::npos) return device;
  }
  throw std::runtime_error("RADV offers no null device for " + family);
}

ShaderModule MakeModule(VkDevice device, const Spirv& spirv) {
  auto info = Described<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  // codeSize is in bytes while Spirv holds 32-bit words, so 100 words give 400 bytes.
  info.codeSize = spirv.size() * sizeof(uint32_t);
  info.pCode = spirv.data();
  VkShaderModule module = VK_NULL_HANDLE;
  Check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
  return {device, module};
}

// One set layout per set up to the highest the stage uses, and a push constant range.
struct Layout {
  // Each wrapper sits behind unique_ptr because the wrapper cannot be moved, which lets a whole
  // Layout be returned. Members are destroyed in reverse order, so the pipeline layout goes before
  // the set layouts.
  std::vector<std::unique_ptr<SetLayout>> sets;
  std::unique_ptr<PipelineLayout> pipeline;
};

Layout MakeLayout(VkDevice device, const StageInterface& interface) {
  // setCount is the highest set plus one. Descriptors in sets 0 and 2 give three layouts, and set
  // 1 gets a layout with zero bindings.
  uint32_t setCount = 0;
  for (const Descriptor& descriptor : interface.descriptors)
    setCount = std::max(setCount, descriptor.set + 1);
  Layout layout;
  std::vector<VkDescriptorSetLayout> handles;
  for (uint32_t set = 0; set < setCount; ++set) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Every binding is made visible to all graphics stages, so it does not matter which shader
    // declares it.
    for (const Descriptor& descriptor : interface.descriptors)
      if (descriptor.set == set)
        bindings.push_back({descriptor.binding, descriptor.type, descriptor.count,
                            VK_SHADER_STAGE_ALL_GRAPHICS, nullptr});
    auto info = Described<VkDescriptorSetLayoutCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout handle = VK_NULL_HANDLE;
    Check(vkCreateDescriptorSetLayout(device, &info, nullptr, &handle),
          "vkCreateDescriptorSetLayout");
    // The handle is wrapped before the next step can throw, so a later failure still destroys the
    // layouts already made.
    layout.sets.push_back(std::make_unique<SetLayout>(device, handle));
    handles.push_back(handle);
  }
  const VkPushConstantRange pushConstants{VK_SHADER_STAGE_ALL_GRAPHICS, 0, kPushConstantBytes};
  auto info = Described<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  // With no descriptors, setCount is 0 and the pipeline layout has no set layouts, only the push
  // constant range.
  info.setLayoutCount = setCount;
  info.pSetLayouts = handles.data();
  info.pushConstantRangeCount = 1;
  info.pPushConstantRanges = &pushConstants;
  VkPipelineLayout handle = VK_NULL_HANDLE;
  Check(vkCreatePipelineLayout(device, &info, nullptr, &handle), "vkCreatePipelineLayout");
  layout.pipeline = std::make_unique<PipelineLayout>(device, handle);
  return layout;
}

// A colour attachment at every location up to the last output's.
std::vector<VkFormat> AttachmentFormats(const StageInterface& interface) {
  // An output with a count fills consecutive locations. Location 6 with count 3 fills locations 6
  // and 7 and skips 8. Gaps stay VK_FORMAT_UNDEFINED: outputs at location 2 alone give three
  // entries, the first two undefined. Scalars other than kInt and kUint get the 16-bit float
  // format.
  std::vector<VkFormat> formats;
  for (const Varying& output : interface.outputs) {
    for (uint32_t index = 0; index < output.count; ++index) {
      const uint32_t location = output.location + index;
      if (location >= kMaxAttachments) continue;
      if (formats.size() <= location) formats.resize(location + 1, VK_FORMAT_UNDEFINED);
      formats[location] = output.scalar == Scalar::kInt    ? VK_FORMAT_R32G32B32A32_SINT
                          : output.scalar == Scalar::kUint ? VK_FORMAT_R32G32B32A32_UINT
                                                           : VK_FORMAT_R16G16B16A16_SFLOAT;
    }
  }
  return formats;
}

// A bool statistic becomes 0 or 1. Every format not listed is read as the 64-bit float member.
double StatisticValue(const VkPipelineExecutableStatisticKHR& statistic) {
  switch (statistic.format) {
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_BOOL32_KHR:
      return statistic.value.b32;
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_INT64_KHR:
      return static_cast<double>(statistic.value.i64);
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_UINT64_KHR:
      return static_cast<double>(statistic.value.u64);
    default:
      return statistic.value.f64;
  }
}

}  // namespace

fs::path RadvManifest() {
  std::error_code error;
  std::vector<fs::path> manifests;
  // The error_code overload makes a missing or unreadable directory yield no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator("/usr/share/vulkan/icd.d", error))
    if (entry.path().filename().string().rfind("radeon_icd", 0) == 0)
      manifests.push_back(entry.path());
  // Sorting makes the choice independent of directory order: the alphabetically first radeon_icd
  // manifest wins.
  std::sort(manifests.begin(), manifests.end());
  return manifests.empty() ? fs::path() : manifests.front();
}

NullDevice::NullDevice(const std::string& family) {
  // The probe runs first so that an unknown family throws here instead of aborting this process
  // inside vkCreateInstance.
  if (!RadvKnows(family)) throw std::runtime_error("RADV knows no GPU family \"" + family + "\"");
  // The loader reads these variables when the instance is created, so they must be set before
  // vkCreateInstance.
  SelectNullDevice(family);
  auto application = Described<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  application.pApplicationName = "zc_gpu_cost";
  application.apiVersion = VK_API_VERSION_1_3;
  auto instanceInfo = Described<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  instanceInfo.pApplicationInfo = &application;
  VkInstance instanceHandle = VK_NULL_HANDLE;
  Check(vkCreateInstance(&instanceInfo, nullptr, &instanceHandle), "vkCreateInstance");
  // The member takes the instance before OnlyDevice can throw.
  instance.reset(instanceHandle);
  const VkPhysicalDevice physical = OnlyDevice(instanceHandle, family);

  const float priority = 1.0f;
  // Described leaves queueFamilyIndex at zero, so one queue is taken from family 0.
  auto queue = Described<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  auto executables = Described<VkPhysicalDevicePipelineExecutablePropertiesFeaturesKHR>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PIPELINE_EXECUTABLE_PROPERTIES_FEATURES_KHR);
  executables.pipelineExecutableInfo = VK_TRUE;
  auto vulkan13 = Described<VkPhysicalDeviceVulkan13Features>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
  vulkan13.dynamicRendering = VK_TRUE;
  // The features chain runs from the device info to the Vulkan 1.3 features to the
  // executable-properties features. Dynamic rendering lets the pipeline skip a render pass.
  vulkan13.pNext = &executables;
  const char* const extension = VK_KHR_PIPELINE_EXECUTABLE_PROPERTIES_EXTENSION_NAME;
  auto deviceInfo = Described<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  deviceInfo.pNext = &vulkan13;
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queue;
  deviceInfo.enabledExtensionCount = 1;
  deviceInfo.ppEnabledExtensionNames = &extension;
  VkDevice deviceHandle = VK_NULL_HANDLE;
  Check(vkCreateDevice(physical, &deviceInfo, nullptr, &deviceHandle), "vkCreateDevice");
  device.reset(deviceHandle);
  // Extension commands are fetched per device. A null pointer means the driver does not expose
  // them, which the check below turns into an exception.
  getExecutables = reinterpret_cast<PFN_vkGetPipelineExecutablePropertiesKHR>(
      vkGetDeviceProcAddr(deviceHandle, "vkGetPipelineExecutablePropertiesKHR"));
  getStatistics = reinterpret_cast<PFN_vkGetPipelineExecutableStatisticsKHR>(
      vkGetDeviceProcAddr(deviceHandle, "vkGetPipelineExecutableStatisticsKHR"));
  if (!getExecutables || !getStatistics)
    throw std::runtime_error("RADV lacks VK_KHR_pipeline_executable_properties");
}

std::map<std::string, double> NullDevice::FragmentStatistics(
    const Spirv& vertex, const Spirv& fragment, const StageInterface& interface) const {
  VkDevice handle = device.get();
  // All objects here are locals destroyed on return or throw. The pipeline is declared last, so it
  // is destroyed before the modules and layouts it was built from.
  const Layout layout = MakeLayout(handle, interface);
  const ShaderModule vertexModule = MakeModule(handle, vertex);
  const ShaderModule fragmentModule = MakeModule(handle, fragment);

  VkPipelineShaderStageCreateInfo stages[2] = {
      Described<VkPipelineShaderStageCreateInfo>(
          VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
      Described<VkPipelineShaderStageCreateInfo>(
          VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertexModule.get();
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fragmentModule.get();
  stages[1].pName = "main";
  // The vertex input state is left empty, so the vertex shader receives no attributes.
  const auto vertexInput = Described<VkPipelineVertexInputStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  auto assembly = Described<VkPipelineInputAssemblyStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  const VkViewport viewport{0.0f, 0.0f, kWidth, kHeight, 0.0f, 1.0f};
  const VkRect2D scissor{{0, 0}, {static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight)}};
  auto viewportState = Described<VkPipelineViewportStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  viewportState.viewportCount = 1;
  viewportState.pViewports = &viewport;
  viewportState.scissorCount = 1;
  viewportState.pScissors = &scissor;
  auto rasterization = Described<VkPipelineRasterizationStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  rasterization.cullMode = VK_CULL_MODE_NONE;
  rasterization.lineWidth = 1.0f;
  auto multisample = Described<VkPipelineMultisampleStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  const std::vector<VkFormat> formats = AttachmentFormats(interface);
  std::vector<VkPipelineColorBlendAttachmentState> blends(formats.size());
  // Each attachment writes all four channels. Blending stays off because the zeroed state leaves
  // blendEnable false.
  for (auto& blend : blends) blend.colorWriteMask = 0xf;
  auto blend = Described<VkPipelineColorBlendStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  blend.attachmentCount = static_cast<uint32_t>(blends.size());
  blend.pAttachments = blends.data();
  auto rendering =
      Described<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  // The blend state and the rendering info both take their count from formats, so the two counts
  // always match.
  rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
  rendering.pColorAttachmentFormats = formats.data();
  auto info =
      Described<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  info.pNext = &rendering;
  // Without this flag the pipeline keeps no statistics to read back.
  info.flags = VK_PIPELINE_CREATE_CAPTURE_STATISTICS_BIT_KHR;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewportState;
  info.pRasterizationState = &rasterization;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blend;
  info.layout = layout.pipeline->get();
  VkPipeline pipelineHandle = VK_NULL_HANDLE;
  Check(vkCreateGraphicsPipelines(handle, VK_NULL_HANDLE, 1, &info, nullptr, &pipelineHandle),
        "vkCreateGraphicsPipelines");
  const Pipeline pipeline(handle, pipelineHandle);

  auto pipelineInfo = Described<VkPipelineInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_INFO_KHR);
  pipelineInfo.pipeline = pipeline.get();
  uint32_t count = 0;
  // The first call only counts the executables. Each output entry needs its sType set before the
  // second call fills it.
  Check(getExecutables(handle, &pipelineInfo, &count, nullptr), "reading the executables");
  std::vector<VkPipelineExecutablePropertiesKHR> executables(
      count, Described<VkPipelineExecutablePropertiesKHR>(
                 VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_PROPERTIES_KHR));
  Check(getExecutables(handle, &pipelineInfo, &count, executables.data()),
        "reading the executables");
  for (uint32_t index = 0; index < count; ++index) {
    // Executables whose stage mask lacks the fragment bit are skipped. The first one that has it
    // supplies the result.
    if (!(executables[index].stages & VK_SHADER_STAGE_FRAGMENT_BIT)) continue;
    auto executable =
        Described<VkPipelineExecutableInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_INFO_KHR);
    executable.pipeline = pipeline.get();
    executable.executableIndex = index;
    uint32_t statisticCount = 0;
    Check(getStatistics(handle, &executable, &statisticCount, nullptr), "reading the statistics");
    std::vector<VkPipelineExecutableStatisticKHR> statistics(
        statisticCount, Described<VkPipelineExecutableStatisticKHR>(
                            VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_STATISTIC_KHR));
    Check(getStatistics(handle, &executable, &statisticCount, statistics.data()),
          "reading the statistics");
    std::map<std::string, double> byName;
    // If two statistics share a name, the later one replaces the earlier in the map.
    for (const auto& statistic : statistics) byName[statistic.name] = StatisticValue(statistic);
    return byName;
  }
  // Reached only when no executable includes the fragment stage.
  throw std::runtime_error("the pipeline has no fragment executable");
}

}  // namespace zc::gpucost
