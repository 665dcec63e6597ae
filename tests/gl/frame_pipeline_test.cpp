#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/media/DemoFigure.h"
#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ProgramCache.h"
#include "tests/support/InProcessPlugin.h"

namespace {

using zc::host::DemoFigure;
using zc::host::PluginInstance;

struct AlphaMoments {
  double sum = 0.0;
  double x = 0.0;
  double y = 0.0;
};

// Total coverage and its centroid.
AlphaMoments Moments(const zc::host::Image& image) {
  AlphaMoments moments;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const double alpha = image.Pixel(x, y)[3];
      moments.sum += alpha;
      moments.x += alpha * x;
      moments.y += alpha * y;
    }
  if (moments.sum > 0.0) {
    moments.x /= moments.sum;
    moments.y /= moments.sum;
  }
  return moments;
}

class FramePipeline : public zc::test::InProcessPluginTest {
 protected:
  // Still frames of the demo figure at the instance's size.
  void Frames(PluginInstance& instance, int count, double time = 0.5) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(instance.SetTime(time + i / 30.0));
      ASSERT_TRUE(instance.Process(DemoFigure(instance.Width(), instance.Height(), 0.5)));
      for (const std::string& change : instance.StateChanges())
        ADD_FAILURE() << "host state changed: " << change;
    }
  }
  // Frames until the variants and the debris programs queued at creation are built.
  void BuildQueued(PluginInstance& instance) {
    for (int frame = 0; frame < 12 && Effect(instance).GetPipelineState().programsQueued > 0;
         ++frame)
      Frames(instance, 1);
    ASSERT_EQ(Effect(instance).GetPipelineState().programsQueued, 0u);
  }
};

// A host in milliseconds (the steps of Resolume's report, then 60 frames a second) has its
// frames stepped by their time in seconds once the clock has judged it, from its fifth step on:
// each step is the frame's 16.5 ms, not the longest step a stalled host gets.
TEST_F(FramePipeline, AHostInMillisecondsStepsItsFramesByTheirTimeInSeconds) {
  auto instance = Instantiate(64, 48);
  ASSERT_TRUE(instance);
  std::vector<double> times = {57945.2, 58008.0, 58101.1, 58192.7, 58240.6, 58278.8};
  while (times.size() < 12) times.push_back(times.back() + 16.5);
  for (std::size_t frame = 0; frame < times.size(); ++frame) {
    ASSERT_TRUE(instance->SetTime(times[frame]));
    ASSERT_TRUE(instance->Process(DemoFigure(64, 48, times[frame] / 1000.0)));
    if (frame > 5) {
      EXPECT_NEAR(Effect(*instance).GetPipelineState().frameDt, 0.0165, 1e-6) << "frame " << frame;
    }
  }
}

TEST_F(FramePipeline, AFrameWithoutInputFailsAndChangesNothing) {
  auto instance = Instantiate(64, 48);
  ASSERT_TRUE(instance);
  Frames(*instance, 1);
  const FXBase::PipelineState before = Effect(*instance).GetPipelineState();
  for (FFUInt32 count : {0u, 1u}) {
    FFTexture* none = nullptr;
    FFProcessOpenGL frame{count, count ? &none : nullptr, 0};
    EXPECT_EQ(instance->Call(ffcode::kProcessOpenGL, zc::host::MixedPointer(&frame)).UIntValue,
              FF_FAIL);
  }
  const FXBase::PipelineState after = Effect(*instance).GetPipelineState();
  EXPECT_EQ(after.maskWarm, before.maskWarm);
  EXPECT_EQ(after.physWarm, before.physWarm);
  EXPECT_EQ(after.stabWarm, before.stabWarm);
  EXPECT_EQ(after.maskFieldTexture, before.maskFieldTexture);
  EXPECT_EQ(after.physFieldTexture, before.physFieldTexture);
  EXPECT_EQ(after.frameDt, before.frameDt);
}

TEST_F(FramePipeline, FullFrameStopsTheStabiliserAndPersonRestartsItsWarmUp) {
  auto instance = Instantiate(64, 48);
  ASSERT_TRUE(instance);
  Frames(*instance, 3);
  EXPECT_TRUE(Effect(*instance).GetPipelineState().stabActive);
  EXPECT_EQ(Effect(*instance).GetPipelineState().stabWarm, 0);

  ASSERT_TRUE(instance->SetParameter("Scope", 0.0f));
  Frames(*instance, 1);
  EXPECT_FALSE(Effect(*instance).GetPipelineState().stabActive);

  ASSERT_TRUE(instance->SetParameter("Scope", 1.0f));
  Frames(*instance, 1);
  EXPECT_TRUE(Effect(*instance).GetPipelineState().stabActive);
  EXPECT_EQ(Effect(*instance).GetPipelineState().stabWarm, 1);  // set to 2, one frame drawn
}

TEST_F(FramePipeline, RenderScaleSetsTheMainPassSizeAndTheBlitFillsTheViewport) {
  struct Case {
    float option;
    int width, height, expectWidth, expectHeight;
  };
  for (const Case& c : {Case{2, 1920, 1080, 1440, 810}, Case{3, 10, 10, 16, 16},
                        Case{1, 640, 360, 0, 0}, Case{0, 640, 360, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " at " << c.width);
    auto instance = Instantiate(c.width, c.height);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->SetParameter("Render_Scale", c.option));
    ASSERT_TRUE(instance->SetParameter("Mix", 0.0f));
    Frames(*instance, 1);
    const FXBase::PipelineState state = Effect(*instance).GetPipelineState();
    EXPECT_EQ(state.scaleWidth, c.expectWidth);
    EXPECT_EQ(state.scaleHeight, c.expectHeight);
    // With Mix 0 the picture is the input, scaled down and back up: the blit must put the
    // figure's matte where it was, at its size.
    const AlphaMoments input = Moments(DemoFigure(c.width, c.height, 0.5));
    const AlphaMoments output = Moments(instance->ReadOutput());
    EXPECT_NEAR(output.sum, input.sum, 0.01 * input.sum);
    EXPECT_NEAR(output.x, input.x, 0.5);
    EXPECT_NEAR(output.y, input.y, 0.5);
    ExpectNoGlErrors();
  }
}

TEST_F(FramePipeline, LargeRenderSizesLowPassTheInertiaOncePerFieldTexel) {
  auto large = Instantiate(2560, 1600);
  ASSERT_TRUE(large);
  Frames(*large, 1);
  EXPECT_TRUE(Effect(*large).GetPipelineState().inertiaPre);
  large.reset();
  auto usual = Instantiate(1920, 1080);
  ASSERT_TRUE(usual);
  Frames(*usual, 1);
  EXPECT_FALSE(Effect(*usual).GetPipelineState().inertiaPre);
}

TEST_F(FramePipeline, TheReliefIsCompiledOutWhileStudio3DLeavesItOutAndSwitchingCompilesNothing) {
  auto instance = Instantiate(64, 48);
  ASSERT_TRUE(instance);
  BuildQueued(*instance);
  const std::size_t programs = ffglex::ProgramCacheSize();
  GLuint drawnWith[3] = {};
  const float studio[3] = {0.0f, 0.5f, 0.001f};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(instance->SetParameter("Studio_3D", studio[i]));
    Frames(*instance, 1);
    drawnWith[i] = Effect(*instance).GetPipelineState().mainProgram;
    EXPECT_NE(drawnWith[i], 0u);
  }
  EXPECT_NE(drawnWith[0], drawnWith[1]);
  EXPECT_EQ(drawnWith[2], drawnWith[0]);
  EXPECT_EQ(ffglex::ProgramCacheSize(), programs);
}

// Volume_3D at 0 draws with a program where it is the constant 0, and above 4 000 000 render
// pixels with one where the inertia low-pass made per field texel is a constant too; any other
// value, and Studio_3D above 0.001, draw with the programs that read them. At 0.0005 the
// effect's relief is still off, so both must draw the same bytes.
TEST_F(FramePipeline, Volume3DAtZeroIsFoldedIntoItsOwnProgramThatDrawsTheSamePicture) {
  struct Size {
    int width;
    int height;
  };
  GLuint foldedAt[2] = {};
  int sizeIndex = 0;
  // All kept to the end, so no program name is freed and given out again. The first builds the
  // variants, which every later instance then takes at creation.
  std::vector<std::unique_ptr<PluginInstance>> instances;
  instances.push_back(Instantiate(64, 48));
  ASSERT_TRUE(instances.back());
  BuildQueued(*instances.back());
  for (const Size size : {Size{64, 48}, Size{2560, 1600}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    for (int i = 0; i < 2; ++i) {
      instances.push_back(Instantiate(size.width, size.height));
      ASSERT_TRUE(instances.back());
    }
    PluginInstance* const foldedInstance = instances[instances.size() - 2].get();
    PluginInstance* const readInstance = instances.back().get();
    const std::size_t programs = ffglex::ProgramCacheSize();
    ASSERT_TRUE(foldedInstance->SetParameter("Volume_3D", 0.0f));
    ASSERT_TRUE(readInstance->SetParameter("Volume_3D", 0.0005f));
    for (int frame = 0; frame < 3; ++frame) {
      const double time = 0.5 + frame / 10.0;
      for (auto* instance : {foldedInstance, readInstance}) {
        ASSERT_TRUE(instance->SetTime(time));
        ASSERT_TRUE(instance->Process(DemoFigure(size.width, size.height, time)));
      }
      ASSERT_EQ(foldedInstance->ReadOutput().rgba, readInstance->ReadOutput().rgba)
          << "frame " << frame;
    }
    const GLuint foldedProgram = Effect(*foldedInstance).GetPipelineState().mainProgram;
    const GLuint readProgram = Effect(*readInstance).GetPipelineState().mainProgram;
    EXPECT_NE(foldedProgram, readProgram);
    ASSERT_TRUE(foldedInstance->SetParameter("Studio_3D", 0.5f));
    Frames(*foldedInstance, 1);
    const GLuint reliefProgram = Effect(*foldedInstance).GetPipelineState().mainProgram;
    EXPECT_NE(reliefProgram, foldedProgram);
    EXPECT_NE(reliefProgram, readProgram);
    EXPECT_EQ(ffglex::ProgramCacheSize(), programs) << "a switch compiled a program";
    foldedAt[sizeIndex++] = foldedProgram;
  }
  EXPECT_NE(foldedAt[0], foldedAt[1]) << "the large size folds the inertia low-pass too";
}

TEST_F(FramePipeline, InstancesOfOneRenderSizeShareOneScaledTarget) {
  const std::size_t poolBefore = zc::SharedTargetPoolSize();
  auto first = Instantiate(320, 240);
  auto second = Instantiate(320, 240);
  ASSERT_TRUE(first && second);
  for (auto* instance : {first.get(), second.get()}) {
    ASSERT_TRUE(instance->SetParameter("Render_Scale", 3.0f));
    Frames(*instance, 1);
  }
  const zc::SharedTarget* shared = Effect(*first).GetPipelineState().scaleTarget;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Effect(*second).GetPipelineState().scaleTarget, shared);
  EXPECT_EQ(shared->references, 2);
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore + 1);

  ASSERT_TRUE(first->Deinstantiate());
  EXPECT_EQ(shared->references, 1);
  Frames(*second, 1);
  ASSERT_TRUE(second->Deinstantiate());
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore);
}

TEST_F(FramePipeline, AViewportChangeRemakesTheFieldsOnlyWhenTheFieldHeightChanges) {
  auto instance = Instantiate(320, 180);
  ASSERT_TRUE(instance);
  Frames(*instance, 3);
  const FXBase::PipelineState settled = Effect(*instance).GetPipelineState();
  EXPECT_EQ(settled.fieldHeight, 270);
  EXPECT_EQ(settled.maskWarm, 0);

  ASSERT_TRUE(instance->Resize(640, 360));  // same aspect, same field grid
  Frames(*instance, 1);
  const FXBase::PipelineState kept = Effect(*instance).GetPipelineState();
  EXPECT_EQ(kept.fieldHeight, 270);
  EXPECT_EQ(kept.maskWarm, 0);
  EXPECT_EQ(kept.physWarm, 0);

  ASSERT_TRUE(instance->Resize(180, 320));
  Frames(*instance, 1);
  const FXBase::PipelineState remade = Effect(*instance).GetPipelineState();
  EXPECT_EQ(remade.fieldHeight, 853);
  EXPECT_EQ(remade.maskWarm, 1);
  EXPECT_EQ(remade.motionWarm, 1);
  EXPECT_EQ(remade.physWarm, 1);
}

TEST_F(FramePipeline, ReleasingTheGpuFreesEveryTargetAndTheNextFrameMakesThemAgain) {
  auto instance = Instantiate(320, 180);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Render_Scale", 3.0f));
  Frames(*instance, 3);
  FXBase& effect = const_cast<FXBase&>(Effect(*instance));
  const FXBase::PipelineState used = effect.GetPipelineState();
  const std::size_t poolBefore = zc::SharedTargetPoolSize();

  effect.ReleaseGpu();
  effect.ReleaseGpu();  // a second release in a row changes nothing
  const FXBase::PipelineState released = effect.GetPipelineState();
  EXPECT_EQ(released.fieldWidth, 0);
  EXPECT_EQ(released.stabWidth, 0);
  EXPECT_EQ(released.scaleWidth, 0);
  EXPECT_EQ(released.scaleTarget, nullptr);
  EXPECT_FALSE(released.stabActive);
  for (GLuint texture : {used.maskFieldTexture, used.motionFieldTexture, used.physFieldTexture})
    EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(zc::SharedTargetPoolSize(), poolBefore - 1);

  ASSERT_EQ(effect.InitialiseGpu(), FF_SUCCESS);
  Frames(*instance, 1);
  const FXBase::PipelineState again = effect.GetPipelineState();
  EXPECT_EQ(again.fieldHeight, 270);
  EXPECT_EQ(again.maskWarm, 1);
  EXPECT_EQ(again.stabWarm, 1);
  EXPECT_EQ(again.scaleWidth, 160);
  EXPECT_TRUE(glIsTexture(again.maskFieldTexture));
}

// Creation builds the effect and analysis programs only; the variants and the debris programs
// follow one a frame from the second frame on, in both ways of building.
TEST_F(FramePipeline, CreationBuildsOnlyWhatTheFirstFrameNeedsAndLaterFramesOneProgramEach) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial" : "parallel");
    ffglex::ForceSerialCompile(serial);
    const std::size_t before = ffglex::ProgramCacheSize();
    auto instance = Instantiate(64, 48);
    ASSERT_TRUE(instance);
    const std::size_t required = ffglex::ProgramCacheSize() - before;
    const std::size_t queued = Effect(*instance).GetPipelineState().programsQueued;
    EXPECT_EQ(queued, 8u)
        << "three variants, four debris programs and the composite of the effect's own look";
    Frames(*instance, 1);
    EXPECT_EQ(ffglex::ProgramCacheSize() - before, required) << "the first frame built one";
    for (std::size_t frame = 1; frame <= queued; ++frame) {
      Frames(*instance, 1);
      EXPECT_EQ(ffglex::ProgramCacheSize() - before, required + frame);
    }
    BuildQueued(*instance);
    ffglex::ForceSerialCompile(false);
  }
}

// A lone instance in a fresh context draws its first frame with the full effect program; a
// second instance where the variants exist takes them at creation and draws with one. Both
// give the same bytes.
TEST_F(FramePipeline, AFrameBeforeTheVariantsAreReadyDrawsTheSamePictureWithTheFullProgram) {
  auto builder = Instantiate(64, 48);
  ASSERT_TRUE(builder);
  BuildQueued(*builder);
  auto withVariants = Instantiate(64, 48);
  ASSERT_TRUE(withVariants);
  EXPECT_EQ(Effect(*withVariants).GetPipelineState().programsQueued, 0u);
  Frames(*withVariants, 1);
  const zc::host::Image expected = withVariants->ReadOutput();

  std::string error;
  zc::host::HeadlessContext::Options options;
  options.debug = true;
  auto fresh = zc::host::HeadlessContext::Create(options, &error);
  ASSERT_TRUE(fresh) << error;
  {
    auto lone = Instantiate(64, 48);
    ASSERT_TRUE(lone);
    Frames(*lone, 1);
    EXPECT_EQ(lone->ReadOutput().rgba, expected.rgba);
    const GLuint firstProgram = Effect(*lone).GetPipelineState().mainProgram;
    BuildQueued(*lone);
    EXPECT_NE(Effect(*lone).GetPipelineState().mainProgram, firstProgram)
        << "the variant took over once built";
  }
  EXPECT_TRUE(fresh->TakeErrors().empty());
  fresh.reset();
  ASSERT_TRUE(context->MakeCurrent());
}

// Every frame of an instance whose programs are still being built, in a context of its own, is
// the frame of an instance that had them all from its first: also where the inertia low-pass
// runs once per field texel (3840x2160 at Auto), and with debris on.
TEST_F(FramePipeline, AFirstInstanceDrawsEveryFrameAsOneWhoseProgramsWereReady) {
  struct Case {
    int width;
    int height;
    bool debris;
  };
  const Case cases[] = {
      {1920, 1080, false}, {1920, 1080, true}, {3840, 2160, false}, {3840, 2160, true}};
  // The three variants land one a frame from the second frame on; debris wanted from the first
  // frame builds its own programs there.
  constexpr int kFrames = 5;
  // Builds every program in this context, where each ready instance takes them at creation.
  auto builder = Instantiate(64, 48);
  ASSERT_TRUE(builder);
  BuildQueued(*builder);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.debris ? " debris" : ""));
    const auto configure = [&c](PluginInstance& instance) {
      if (!c.debris) return true;
      return instance.SetParameter("Material", 9.0f) && instance.SetParameter("Debris", 1.0f);
    };
    auto ready = Instantiate(c.width, c.height);
    ASSERT_TRUE(ready && configure(*ready));
    ASSERT_EQ(Effect(*ready).GetPipelineState().programsQueued, 0u);
    std::string error;
    zc::host::HeadlessContext::Options options;
    options.debug = true;
    auto own = zc::host::HeadlessContext::Create(options, &error);
    ASSERT_TRUE(own) << error;
    {
      auto first = Instantiate(c.width, c.height);
      ASSERT_TRUE(first && configure(*first));
      GLuint firstProgram = 0;
      for (int frame = 0; frame < kFrames; ++frame) {
        const double time = 0.5 + frame / 30.0;
        const zc::host::Image input = DemoFigure(c.width, c.height, time);
        ASSERT_TRUE(context->MakeCurrent());
        ASSERT_TRUE(ready->SetTime(time) && ready->Process(input));
        const zc::host::Image expected = ready->ReadOutput();
        ASSERT_TRUE(own->MakeCurrent());
        ASSERT_TRUE(first->SetTime(time) && first->Process(input));
        EXPECT_TRUE(first->ReadOutput().rgba == expected.rgba) << "frame " << frame << " differs";
        if (frame == 0) firstProgram = Effect(*first).GetPipelineState().mainProgram;
      }
      EXPECT_NE(Effect(*first).GetPipelineState().mainProgram, firstProgram)
          << "no variant took over within the frames compared";
    }
    EXPECT_TRUE(own->TakeErrors().empty());
    own.reset();
    ASSERT_TRUE(context->MakeCurrent());
  }
}

// Debris wanted from the first frame, before its programs were built, runs that frame: the
// frame builds them itself and the queue drops them.
TEST_F(FramePipeline, DebrisWantedBeforeItsProgramsAreBuiltRunsFromThatFrame) {
  auto instance = Instantiate(64, 48);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->SetParameter("Material", 9.0f));
  ASSERT_TRUE(instance->SetParameter("Debris", 1.0f));
  Frames(*instance, 1);
  const FXBase::PipelineState state = Effect(*instance).GetPipelineState();
  EXPECT_TRUE(state.debrisRan);
  EXPECT_FALSE(state.debrisLookComposite);
  EXPECT_EQ(state.programsQueued, 4u)
      << "the three variants and the composite of the effect's own look are left";
}

// The composite of a material's look is only for speed: the frames of a moving figure are the
// same bytes whether it is built or the full composite draws them. The effect's own look is
// queued at creation, another when a frame first draws it; "Fragment"'s look has none.
TEST_F(FramePipeline, DebrisFramesAreTheSameWithTheFullCompositeAndWithTheirLooksOwn) {
  struct Run {
    std::vector<decltype(zc::host::Image::rgba)> frames;
    std::vector<bool> lookComposite;
    std::unique_ptr<PluginInstance> instance;  // kept, so that what it built stays in the cache
  };
  const auto render = [&](float material) {
    Run run;
    run.instance = Instantiate(64, 48);
    PluginInstance* const instance = run.instance.get();
    EXPECT_TRUE(instance && instance->SetParameter("Material", material) &&
                instance->SetParameter("Debris", 1.0f));
    if (!instance) return run;
    for (int frame = 0; frame < 6; ++frame) {
      const double time = 0.5 + frame / 8.0;
      EXPECT_TRUE(instance->SetTime(time));
      EXPECT_TRUE(instance->Process(DemoFigure(64, 48, time)));
      run.frames.push_back(instance->ReadOutput().rgba);
      run.lookComposite.push_back(Effect(*instance).GetPipelineState().debrisLookComposite);
    }
    BuildQueued(*instance);
    return run;
  };
  for (const float material : {1.0f, 5.0f, 2.0f}) {
    SCOPED_TRACE(::testing::Message() << "Material " << material);
    // The first instance in this context builds the look's composite; later ones take it.
    const Run builder = render(material);
    const Run built = render(material);

    std::string error;
    zc::host::HeadlessContext::Options options;
    options.debug = true;
    auto fresh = zc::host::HeadlessContext::Create(options, &error);
    ASSERT_TRUE(fresh) << error;
    Run full = render(material);
    full.instance.reset();
    EXPECT_TRUE(fresh->TakeErrors().empty());
    fresh.reset();
    ASSERT_TRUE(context->MakeCurrent());

    EXPECT_EQ(built.lookComposite, std::vector<bool>(6, material != 2.0f));
    EXPECT_FALSE(full.lookComposite.front());
    EXPECT_EQ(full.frames, built.frames);
    EXPECT_NE(built.frames.front(), built.frames.back()) << "the figure moved";
  }
}

}  // namespace
