// The FFGL 2.x host interface: function codes, constants and record layouts as hosts use them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Windows hosts call plugMain with the stdcall convention; elsewhere the default convention
// applies.
#define FF_CALL __stdcall
#define FF_EXPORT __declspec(dllexport)
#else
#define FF_CALL
// Marks the entry points for export from the shared library under GCC and Clang visibility rules.
#define FF_EXPORT __attribute__((visibility("default")))
#endif

using FFUInt32 = std::uint32_t;
using FFResult = std::uint32_t;

// Each call carries one value, either a 32-bit number or a pointer. Its size equals a pointer's,
// so on 64-bit builds a number fills only half of it.
union FFMixed {
  FFUInt32 UIntValue;
  void* PointerValue;
};
// Hosts pass the union as one pointer-sized argument, so no member may widen it.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is one pointer wide");

namespace ffcode {
// Function codes.
enum : FFUInt32 {
  kGetInfo = 0,
  // Retired codes are kept for their numbers; the dispatcher answers them with failure.
  kInitialise = 1,  // retired
  kDeinitialise = 2,
  kProcessFrame = 3,  // retired
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kInstantiate = 11,    // retired
  kDeinstantiate = 12,  // retired
  kGetExtendedInfo = 13,
  kProcessFrameCopy = 14,  // retired
  kGetParameterType = 15,
  kGetInputStatus = 16,
  // The frame call, whose input points to an FFProcessOpenGL.
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialiseV2 = 34,
  kGetParameterElementName = 35,
  kGetParameterElementDefault = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};
}  // namespace ffcode

constexpr FFResult FF_SUCCESS = 0;
// All bits set, so it cannot be mistaken for FF_SUCCESS, FF_TRUE or FF_SUPPORTED.
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr FFUInt32 FF_TRUE = 1;
constexpr FFUInt32 FF_FALSE = 0;
constexpr FFUInt32 FF_SUPPORTED = 1;
// Supported and unsupported share their values with true and false.
constexpr FFUInt32 FF_UNSUPPORTED = 0;

namespace fftype {
// Plugin types.
enum : FFUInt32 { kEffect = 0, kSource = 1, kMixer = 2 };
}  // namespace fftype

namespace ffcap {
// Capability codes.
enum : FFUInt32 {
  // The dispatcher reports this capability as supported and lets it be enabled.
  kSetTime = 5,
  kMinInputFrames = 10,
  kMaxInputFrames = 11,
  kTopLeftTextureOrientation = 16,
};
}  // namespace ffcap

namespace ffparam {
// Parameter types.
enum : FFUInt32 {
  kBoolean = 0,
  kEvent = 1,
  kRed = 2,
  kGreen = 3,
  kBlue = 4,
  kXPos = 5,
  kYPos = 6,
  kStandard = 10,
  kOption = 11,
  kBuffer = 12,
  kInteger = 13,
  // File and text parameters carry string pointers instead of floats.
  kFile = 14,
  kText = 100,
  kHue = 200,
  kSaturation = 201,
  kBrightness = 202,
  kAlpha = 203,
};
}  // namespace ffparam

// A fixed-size record returned by pointer for the information call; the asserts below pin its
// offsets.
struct FFPluginInfo {
  FFUInt32 APIMajorVersion;
  FFUInt32 APIMinorVersion;
  // Four characters with no terminator.
  char PluginUniqueID[4];
  // Sixteen characters, zero-padded, with no room for a terminator when the name fills the field.
  char PluginName[16];
  FFUInt32 PluginType;
};

struct FFPluginExtendedInfo {
  FFUInt32 PluginMajorVersion;
  FFUInt32 PluginMinorVersion;
  const char* Description;
  const char* About;
  // Zero, with a null block, when no extended data is offered.
  FFUInt32 FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

struct FFViewport {
  FFUInt32 x;
  FFUInt32 y;
  FFUInt32 width;
  FFUInt32 height;
};

struct FFTexture {
  FFUInt32 Width;
  FFUInt32 Height;
  FFUInt32 HardwareWidth;
  FFUInt32 HardwareHeight;
  FFUInt32 Handle;
};

struct FFProcessOpenGL {
  FFUInt32 numInputTextures;
  FFTexture** inputTextures;
  // The framebuffer the host wants drawn into.
  FFUInt32 HostFBO;
};

struct FFSetParameter {
  FFUInt32 ParameterNumber;
  // On 64-bit builds this union sits at offset 8, after 4 bytes of padding that follow
  // ParameterNumber, as the assert below checks.
  FFMixed NewParameterValue;
};

struct FFParameterElement {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
};

struct FFSetParameterElement {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
  FFMixed NewParameterValue;
};

struct FFBeatInfo {
  float bpm;
  // Both values are single-precision floats.
  float barPhase;
};

struct FFHostInfo {
  const char* name;
  const char* version;
};

// The host sets only parameterNumber; the plugin fills in min and max on a range query.
struct FFRange {
  FFUInt32 parameterNumber;
  float min;
  float max;
};

struct FFThumbnail {
  FFUInt32 width;
  FFUInt32 height;
  void* rgbaPixels;
};

struct FFParameterEvents {
  // The dispatcher sets this to 0 and reports no events.
  FFUInt32 count;
  void* events;
};

// Layouts hosts rely on (64-bit, natural alignment).
static_assert(sizeof(FFPluginInfo) == 32 && offsetof(FFPluginInfo, PluginUniqueID) == 8 &&
                  offsetof(FFPluginInfo, PluginName) == 12 &&
                  offsetof(FFPluginInfo, PluginType) == 28,
              "plugin information layout");
// On 64-bit builds: two 4-byte versions, pointers at 8 and 16, and the 4-byte size at 24, padded
// to 8 before the pointer at 32, for 40 bytes in total.
static_assert(offsetof(FFPluginExtendedInfo, Description) == 8 &&
                  offsetof(FFPluginExtendedInfo, About) == 16 &&
                  offsetof(FFPluginExtendedInfo, FreeFrameExtendedDataSize) == 24 &&
                  offsetof(FFPluginExtendedInfo, FreeFrameExtendedDataBlock) == 32 &&
                  sizeof(FFPluginExtendedInfo) == 40,
              "extended information layout");
static_assert(sizeof(FFViewport) == 16, "viewport layout");
// Five 4-byte fields make 20 bytes, with Handle last at offset 16.
static_assert(sizeof(FFTexture) == 20 && offsetof(FFTexture, Handle) == 16, "texture layout");
// The 4-byte count is padded to 8 before the texture-list pointer, then HostFBO sits at 16,
// followed by 4 bytes of tail padding, for 24 bytes.
static_assert(offsetof(FFProcessOpenGL, inputTextures) == 8 &&
                  offsetof(FFProcessOpenGL, HostFBO) == 16 && sizeof(FFProcessOpenGL) == 24,
              "frame layout");
static_assert(offsetof(FFSetParameter, NewParameterValue) == 8 && sizeof(FFSetParameter) == 16,
              "set-parameter layout");
static_assert(sizeof(FFParameterElement) == 8, "parameter element layout");
static_assert(offsetof(FFSetParameterElement, NewParameterValue) == 8 &&
                  sizeof(FFSetParameterElement) == 16,
              "set-parameter-element layout");
static_assert(sizeof(FFBeatInfo) == 8, "beat layout");
static_assert(sizeof(FFHostInfo) == 16, "host information layout");
// No pointers means no padding: three 4-byte fields at offsets 0, 4 and 8.
static_assert(offsetof(FFRange, min) == 4 && offsetof(FFRange, max) == 8 && sizeof(FFRange) == 12,
              "range layout");
static_assert(offsetof(FFThumbnail, rgbaPixels) == 8 && sizeof(FFThumbnail) == 16,
              "thumbnail layout");
static_assert(offsetof(FFParameterEvents, events) == 8, "parameter events layout");

// The two exports every FFGL plugin has.
using FFPlugMainFn = FFMixed(FF_CALL*)(FFUInt32 functionCode, FFMixed inputValue, void* instance);
using FFLogCallback = void (*)(const char* message);
using FFSetLogCallbackFn = void (*)(FFLogCallback callback);
