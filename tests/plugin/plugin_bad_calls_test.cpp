// Requests no well-behaved host makes: each is refused with the failure code, never a crash.
#include <string>
#include <vector>

#include "tests/plugin/PluginFixture.h"

namespace zc::test {
namespace {

using host::MixedPointer;
using host::MixedUInt;

// The number of parameters the plugin reports, checked against it below; as an index it is the
// first one past the end.
constexpr FFUInt32 kParameterCount = 21;

// One request: a label for the failure message, the function code and its argument.
struct BadCall {
  const char* what;
  FFUInt32 code;
  FFMixed input;
};

// Sends each call with the given instance pointer and expects the failure answer. On anything else
// it prints the raw answer in hex, so a returned pointer or number can be told apart.
void ExpectRefused(const host::PluginLibrary& plugin, const std::vector<BadCall>& calls,
                   void* instance) {
  for (const BadCall& call : calls) {
    const FFMixed result = plugin.Call(call.code, call.input, instance);
    EXPECT_TRUE(IsFailure(result))
        << call.what << " (code " << call.code << ") answered 0x" << std::hex
        << reinterpret_cast<std::uintptr_t>(result.PointerValue);
  }
}

TEST(PluginBadCalls, RetiredUnknownAndOutOfRangeQueriesFail) {
  const auto plugin = LoadPluginUnderTest();
  ASSERT_TRUE(plugin);
  // If the count drifted, the past-the-end cases would name a valid index and no longer test the
  // edge.
  ASSERT_EQ(plugin->Call(ffcode::kGetNumParameters, MixedUInt(0)).UIntValue, kParameterCount);
  // Parameter index 21 is one past the last, which is 20.
  FFParameterElement badParameter{kParameterCount, 0};
  FFParameterElement badLabel{14, 12};       // Material has twelve labels
  FFParameterElement labelOfStandard{0, 0};  // Intensity has none
  FFRange badRange{kParameterCount, 0.0f, 0.0f};
  // Covers retired and unknown codes, each index query one past the end and at 0xFFFFFFFF,
  // out-of-range element records, and null pointers where a record is read or written.
  const std::vector<BadCall> calls = {
      {"retired initialise", ffcode::kInitialise, MixedUInt(0)},
      {"retired process frame", ffcode::kProcessFrame, MixedUInt(0)},
      {"retired instantiate", ffcode::kInstantiate, MixedUInt(0)},
      {"retired deinstantiate", ffcode::kDeinstantiate, MixedUInt(0)},
      {"retired process frame copy", ffcode::kProcessFrameCopy, MixedUInt(0)},
      {"unknown code 24", 24, MixedUInt(0)},
      {"unknown code 99", 99, MixedUInt(0)},
      {"unknown code 0xFFFFFFFF", 0xFFFFFFFFu, MixedUInt(0)},
      {"name past the end", ffcode::kGetParameterName, MixedUInt(kParameterCount)},
      {"name of index -1", ffcode::kGetParameterName, MixedUInt(0xFFFFFFFFu)},
      {"display name past the end", ffcode::kGetParameterDisplayName, MixedUInt(kParameterCount)},
      {"default past the end", ffcode::kGetParameterDefault, MixedUInt(kParameterCount)},
      {"type past the end", ffcode::kGetParameterType, MixedUInt(kParameterCount)},
      {"labels past the end", ffcode::kGetNumParameterElements, MixedUInt(kParameterCount)},
      {"group past the end", ffcode::kGetParameterGroup, MixedUInt(kParameterCount)},
      {"usage past the end", ffcode::kGetParameterUsage, MixedUInt(kParameterCount)},
      {"visibility past the end", ffcode::kGetParameterVisibility, MixedUInt(kParameterCount)},
      {"range past the end", ffcode::kGetRange, MixedPointer(&badRange)},
      {"label of a parameter past the end", ffcode::kGetParameterElementName,
       MixedPointer(&badParameter)},
      {"label past the last", ffcode::kGetParameterElementName, MixedPointer(&badLabel)},
      {"label of a standard parameter", ffcode::kGetParameterElementName,
       MixedPointer(&labelOfStandard)},
      {"range from null", ffcode::kGetRange, MixedPointer(nullptr)},
      {"label from null", ffcode::kGetParameterElementName, MixedPointer(nullptr)},
      {"label default from null", ffcode::kGetParameterElementDefault, MixedPointer(nullptr)},
      {"host info from null", ffcode::kSetHostInfo, MixedPointer(nullptr)},
      {"thumbnail into null", ffcode::kGetThumbnail, MixedPointer(nullptr)},
      {"instantiate without viewport", ffcode::kInstantiateGL, MixedPointer(nullptr)},
  };
  // These codes need no instance, so none is passed.
  ExpectRefused(*plugin, calls, nullptr);
}

class PluginBadInstanceCalls : public PluginGlTest {};

// Every per-instance code, given arguments that would be fine for a real instance.
std::vector<BadCall> PerInstanceCalls(FFSetParameter* set, FFProcessOpenGL* frame, double* time,
                                      FFBeatInfo* beat, FFViewport* viewport,
                                      FFParameterEvents* events) {
  // Each argument is valid for a live instance, so a refusal can only come from the instance
  // handle.
  return {{"set parameter", ffcode::kSetParameter, MixedPointer(set)},
          {"get parameter", ffcode::kGetParameter, MixedUInt(0)},
          {"parameter display", ffcode::kGetParameterDisplay, MixedUInt(0)},
          {"input status", ffcode::kGetInputStatus, MixedUInt(0)},
          {"process", ffcode::kProcessOpenGL, MixedPointer(frame)},
          {"set time", ffcode::kSetTime, MixedPointer(time)},
          {"set beat", ffcode::kSetBeatInfo, MixedPointer(beat)},
          {"resize", ffcode::kResize, MixedPointer(viewport)},
          {"parameter events", ffcode::kGetParameterEvents, MixedPointer(events)},
          {"deinstantiate", ffcode::kDeinstantiateGL, MixedUInt(0)}};
}

// The same per-instance calls are sent with three handles that name no live instance.
TEST_F(PluginBadInstanceCalls, NullStaleAndForeignInstancesFail) {
  std::vector<std::string> logged;
  // Collects everything the plugin library logs; a bad handle must be refused quietly, which is
  // checked at the end.
  host::PluginLibrary::SetLogSink([&](const std::string& message) { logged.push_back(message); });
  FFSetParameter set{0, host::MixedFloat(1.0f)};
  FFTexture texture{64, 64, 64, 64, 0};
  FFTexture* textures[] = {&texture};
  FFProcessOpenGL frame{1, textures, 0};
  double time = 1.0;
  FFBeatInfo beat{120.0f, 0.5f};
  FFViewport viewport{0, 0, 64, 64};
  FFParameterEvents events{0, nullptr};
  const std::vector<BadCall> calls =
      PerInstanceCalls(&set, &frame, &time, &beat, &viewport, &events);

  {
    SCOPED_TRACE("null instance");
    ExpectRefused(*plugin, calls, nullptr);
  }
  {
    SCOPED_TRACE("an address the plugin never handed out");
    // This is the test's own zeroed memory, so its address was never returned by an instantiate.
    double foreign[16] = {};
    ExpectRefused(*plugin, calls, foreign);
  }
  {
    SCOPED_TRACE("an instance already deinstantiated");
    auto instance = Instantiate({64, 36});
    ASSERT_TRUE(instance);
    // The handle is kept before Deinstantiate, so the calls go to the address of a released
    // instance.
    void* stale = instance->Id();
    ASSERT_TRUE(instance->Deinstantiate());
    ExpectRefused(*plugin, calls, stale);
  }
  // Unhooked before logged goes out of scope, because the sink captures it by reference.
  host::PluginLibrary::SetLogSink(nullptr);
  // front() is only read when the expectation fails, that is, when something was logged.
  EXPECT_TRUE(logged.empty()) << logged.front();
}

// Bad arguments to a live instance must be refused without touching its state, which is checked
// against a twin afterwards.
TEST_F(PluginBadInstanceCalls, NullPointersAndBadRecordsFail) {
  auto instance = Instantiate({64, 36});
  ASSERT_TRUE(instance);
  FFSetParameter pastTheEnd{kParameterCount, host::MixedFloat(0.5f)};
  // Zero inputs, a null array for one input, and an array holding a null pointer are three ways to
  // give no input texture.
  FFProcessOpenGL noInputs{0, nullptr, 0};
  FFProcessOpenGL nullInputArray{1, nullptr, 0};
  FFTexture* nullTexture[] = {nullptr};
  FFProcessOpenGL nullInput{1, nullTexture, 0};
  // Whole records of a real texture but for an empty picture.
  const GLuint texture = MakeTexture(64, 36, GL_RGBA8, std::vector<float>(64 * 36 * 4, 1.0f));
  // A real 64x36 texture whose picture size has zero width (the first field) or zero height, while
  // the hardware size stays 64x36.
  FFTexture noWidth{0, 36, 64, 36, texture};
  FFTexture noHeight{64, 0, 64, 36, texture};
  FFTexture* noWidthInput[] = {&noWidth};
  FFTexture* noHeightInput[] = {&noHeight};
  FFProcessOpenGL noWidthFrame{1, noWidthInput, 0};
  FFProcessOpenGL noHeightFrame{1, noHeightInput, 0};
  const std::vector<BadCall> calls = {
      {"set parameter from null", ffcode::kSetParameter, MixedPointer(nullptr)},
      {"process from null", ffcode::kProcessOpenGL, MixedPointer(nullptr)},
      {"set time from null", ffcode::kSetTime, MixedPointer(nullptr)},
      {"set beat from null", ffcode::kSetBeatInfo, MixedPointer(nullptr)},
      {"resize from null", ffcode::kResize, MixedPointer(nullptr)},
      {"events into null", ffcode::kGetParameterEvents, MixedPointer(nullptr)},
      {"set parameter past the end", ffcode::kSetParameter, MixedPointer(&pastTheEnd)},
      {"get parameter past the end", ffcode::kGetParameter, MixedUInt(kParameterCount)},
      {"display past the end", ffcode::kGetParameterDisplay, MixedUInt(kParameterCount)},
      {"status of a second input", ffcode::kGetInputStatus, MixedUInt(1)},
      {"process without inputs", ffcode::kProcessOpenGL, MixedPointer(&noInputs)},
      {"process with a null input array", ffcode::kProcessOpenGL, MixedPointer(&nullInputArray)},
      {"process with a null input", ffcode::kProcessOpenGL, MixedPointer(&nullInput)},
      {"process an input 0 wide", ffcode::kProcessOpenGL, MixedPointer(&noWidthFrame)},
      {"process an input 0 high", ffcode::kProcessOpenGL, MixedPointer(&noHeightFrame)},
  };
  ExpectRefused(*plugin, calls, instance->Id());
  // Refusals must not leave a GL error behind either.
  ExpectNoGlErrors();
  glDeleteTextures(1, &texture);

  // After all that the instance draws exactly as one that never saw those calls.
  auto twin = Instantiate({64, 36});
  ASSERT_TRUE(twin);
  // Both instances get the same times and inputs for three frames, so only what the refused calls
  // left behind could make them differ.
  for (int frame = 0; frame < 3; ++frame) {
    const double time = 0.5 + frame / 30.0;
    for (host::PluginInstance* drawn : {instance.get(), twin.get()}) {
      ASSERT_TRUE(drawn->SetTime(time));
      ASSERT_TRUE(drawn->Process(host::DemoFigure(64, 36, time)));
    }
    // Equal bytes mean no refused call changed a parameter, the time or anything kept between
    // frames.
    EXPECT_TRUE(instance->ReadOutput().rgba == twin->ReadOutput().rgba) << "frame " << frame;
  }
  // The instance must still release normally after the refused calls.
  EXPECT_TRUE(instance->Deinstantiate());
}

}  // namespace
}  // namespace zc::test
