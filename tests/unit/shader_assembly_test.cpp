// Shader text assembly and the framework parameters ConfigureEffect registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/arc/ArcEffect.h"
#include "framework/FXBase.h"
#include "framework/ShaderAssembly.h"
#include "framework/shaders/pre_main.glsl.h"
#include "framework/shaders/safe_math.glsl.h"
#include "framework/shaders/state_main.glsl.h"

namespace {

struct TextCase {
  const char* name;
  const char* text;
  const char* expected;
};

// A name is rewritten only if no letter, digit, underscore or period comes before it. Only spaces
// or tabs may separate it from "(". The match is case-sensitive and comments are not skipped.
// "inversesqrt" stays because a letter comes before "sqrt". "log2(x)" is not "log(" followed by
// something, so only the log2 rule applies to it.
TEST(SafeMathRewrite, RoutesCallShapedBuiltinsOnly) {
  const TextCase cases[] = {
      {"at the very start", "pow(x, 2.0)", "fxPow(x, 2.0)"},
      {"spaces before the parenthesis", "y = pow  (x, 2.0);", "y = fxPow  (x, 2.0);"},
      {"a tab before the parenthesis", "y = sqrt\t(x);", "y = fxSqrt\t(x);"},
      {"a line break is not a call", "y = pow\n(x, 2.0);", "y = pow\n(x, 2.0);"},
      {"the name at the end of the text", "y = pow", "y = pow"},
      {"spaces up to the end of the text", "y = pow  ", "y = pow  "},
      {"after a letter", "mypow(x, y)", "mypow(x, y)"},
      {"after a digit", "v2sqrt(x)", "v2sqrt(x)"},
      {"after a period", "s.pow(x)", "s.pow(x)"},
      {"after an underscore", "_sqrt(x)", "_sqrt(x)"},
      {"a longer name", "power(x) + logistic(x)", "power(x) + logistic(x)"},
      {"inversesqrt is left alone", "inversesqrt(x)", "inversesqrt(x)"},
      {"log2 and log each by their own rule", "log2(x) + log(x)", "fxLog2(x) + fxLog(x)"},
      {"nested calls, scanning on after each insertion", "pow(pow(a, b), sqrt(sqrt(c)))",
       "fxPow(fxPow(a, b), fxSqrt(fxSqrt(c)))"},
      {"after operators and parentheses", "a*smoothstep(0.,1.,t)+(normalize(v))",
       "a*fxSmoothstep(0.,1.,t)+(fxNormalize(v))"},
      {"inside comments", "// atan(y, x)\n/* log(x) */", "// fxAtan(y, x)\n/* fxLog(x) */"},
      {"a skipped occurrence before a match", "pow pow(x)", "pow fxPow(x)"},
      {"case-sensitive", "Pow(x) SQRT(x) fxPow(x)", "Pow(x) SQRT(x) fxPow(x)"},
      {"after a line break", "a;\nnormalize(v);", "a;\nfxNormalize(v);"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(zc::RewriteSafeMath(c.text), c.expected) << c.name;
  }
}

// Only the exact text "void main()" is renamed, and only at its first occurrence, even inside a
// comment. A second main is left as it is.
TEST(ShaderAssembly, RenamesOnlyTheFirstExactMain) {
  const TextCase cases[] = {
      {"the first of two", "void main() { a(); }\nvoid main() { b(); }",
       "void fxMainZem() { a(); }\nvoid main() { b(); }"},
      {"a space inside the parentheses", "void main( ) {}", "void main( ) {}"},
      {"two spaces after void", "void  main() {}", "void  main() {}"},
      {"inside a comment first", "// void main()\nvoid main() {}",
       "// void fxMainZem()\nvoid main() {}"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(zc::RenameMain(c.text, "fxMainZem"), c.expected) << c.name;
  }
}

// A plain substring replacement with no identifier boundaries, so "i_uvi_uv" becomes two fxUV.
TEST(ShaderAssembly, ReplacesEveryInputCoordinate) {
  const TextCase cases[] = {
      {"a plain use", "vec2 p = i_uv / maxUV;", "vec2 p = fxUV / maxUV;"},
      {"in a comment", "// reads i_uv", "// reads fxUV"},
      {"inside longer identifiers", "my_i_uvx + i_uvi_uv", "my_fxUVx + fxUVfxUV"},
      {"not split", "i_u v", "i_u v"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(zc::ReplaceInputCoordinate(c.text), c.expected) << c.name;
  }
}

// Only the exact "uniform <type> <name>;" becomes "const <type> <name> = <value>;". The semicolon
// keeps "mShape" from matching "mShapes". The value is inserted as given, so "6" goes into a float
// constant unchanged. The type defaults to float.
TEST(ShaderAssembly, FoldsOnlyTheDeclarationOfTheNamedUniformOfItsType) {
  const std::string text = "uniform float mLife;\nuniform int mShape;\nuniform int mShapes;\n";
  struct FoldCase {
    const char* name;
    const char* uniform;
    const char* type;
    std::string expected;
  };
  const FoldCase cases[] = {
      {"an int", "mShape", "int",
       "uniform float mLife;\nconst int mShape = 6;\nuniform int mShapes;\n"},
      {"a float", "mLife", "float",
       "const float mLife = 6;\nuniform int mShape;\nuniform int mShapes;\n"},
      {"another type", "mShape", "float", text},
      {"no such uniform", "mShap", "int", text},
  };
  for (const FoldCase& c : cases)
    EXPECT_EQ(zc::FoldUniform(text, c.uniform, "6", c.type), c.expected) << c.name;
  EXPECT_EQ(zc::FoldUniform(text, "mLife", "0.0"),
            "const float mLife = 0.0;\nuniform int mShape;\nuniform int mShapes;\n")
      << "float unless told";
}

// Return type, name and parameter types of every definition line of the library.
std::vector<std::string> Signatures(const std::string& library) {
  std::vector<std::string> signatures;
  size_t start = 0;
  // Splits the library into lines and skips empty ones, including the leading empty line the
  // library starts with.
  while (start < library.size()) {
    const size_t end = library.find('\n', start);
    const std::string line = library.substr(start, end - start);
    // The last line may lack a newline; then the scan ends after it.
    start = end == std::string::npos ? library.size() : end + 1;
    if (line.empty()) continue;
    // Keeps the return type and name up to and including "(", for example "float fxPow(" from
    // "float fxPow(float a, float b)".
    std::string signature = line.substr(0, line.find('(') + 1);
    size_t parameter = line.find('(') + 1;
    const size_t close = line.find(')');
    // Each parameter contributes its type, the text up to the first space, followed by the "," or
    // ")" after its name. This assumes every parameter is written "type name" and that the first
    // ")" closes the list.
    while (parameter < close) {
      const size_t type = line.find(' ', parameter);
      signature += line.substr(parameter, type - parameter);
      parameter = line.find_first_of(",)", type);
      signature += line[parameter];
      // Skips the separator and the space after it. After ")" this moves past close and ends the
      // loop.
      parameter += 2;
    }
    signatures.push_back(signature);
  }
  return signatures;
}

TEST(ShaderAssembly, SafeMathLibraryHasExactlyTheGuardedOverloads) {
  const std::string library = kSafeMath;
  ASSERT_EQ(library.substr(0, 1), "\n") << "the library starts with an empty line";
  const std::vector<std::string> expected = {
      "float fxPow(float,float)",
      "vec2 fxPow(vec2,vec2)",
      "vec3 fxPow(vec3,vec3)",
      "vec4 fxPow(vec4,vec4)",
      "float fxSqrt(float)",
      "vec2 fxSqrt(vec2)",
      "vec3 fxSqrt(vec3)",
      "vec4 fxSqrt(vec4)",
      "float fxLog(float)",
      "vec3 fxLog(vec3)",
      "float fxLog2(float)",
      "vec3 fxLog2(vec3)",
      "float fxAtan(float,float)",
      "float fxAtan(float)",
      "vec2 fxNormalize(vec2)",
      "vec3 fxNormalize(vec3)",
      "vec4 fxNormalize(vec4)",
      "float fxSmoothstep(float,float,float)",
      "vec2 fxSmoothstep(float,float,vec2)",
      "vec3 fxSmoothstep(float,float,vec3)",
      "vec4 fxSmoothstep(float,float,vec4)",
      "vec2 fxSmoothstep(vec2,vec2,vec2)",
      "vec3 fxSmoothstep(vec3,vec3,vec3)",
      "vec4 fxSmoothstep(vec4,vec4,vec4)",
  };
  // Checks both the set of overloads and their order in the library.
  EXPECT_EQ(Signatures(library), expected);
}

constexpr char kEffectSource[] =
    "// reads i_uv\n"
    "void main() { fragColor = vec4(pow(i_uv.x, 2.0)); }\n"
    "void main() {}\n";

TEST(ShaderAssembly, EffectTextJoinsDeclarationsLibraryAndRewrittenBody) {
  // The four flags give, in order, FX_GENERIC_INERTIA, FX_MAKE_3D, FX_MOTION_REVEAL and FX_BRAND.
  const std::string text = zc::AssembleEffectText(kEffectSource, {true, false, true, false});
  const std::string declarations =
      "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"
      "#define FX_BRAND 0\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
      "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
  ASSERT_EQ(text.substr(0, declarations.size()), declarations);
  // Not rewritten, so the guarded functions call the real built-ins.
  const size_t libraryEnd = declarations.size() + std::strlen(kSafeMath);
  EXPECT_EQ(text.substr(declarations.size(), std::strlen(kSafeMath)), kSafeMath);

  // The body begins right after the unchanged library: the prelude, then the renamed and rewritten
  // effect, then the wrapper that calls it.
  const std::string body = text.substr(libraryEnd);
  EXPECT_EQ(body.find("// ZemFX common"), 0u) << "the prelude opens the body";
  const size_t effect = body.find(
      "// reads fxUV\nvoid fxMainZem() { fragColor = vec4(fxPow(fxUV.x, 2.0)); }\n"
      "void main() {}\n");
  ASSERT_NE(effect, std::string::npos) << "the effect copy follows the prelude, renamed";
  EXPECT_NE(body.find("fxMainZem();", effect), std::string::npos) << "the wrapper comes last";
  EXPECT_NE(body.find("fxNormalize(vec3(-(geo.gB"), std::string::npos)
      << "the prelude is rewritten";
  EXPECT_NE(body.find("fxSmoothstep(0.0015", effect), std::string::npos)
      << "the wrapper is rewritten";
  // The rewrite leaves the text as it is. This works because every guarded name, such as fxPow or
  // fxNormalize, differs in case from the built-in it replaces, so the check can only fail on a
  // risky call left in place.
  EXPECT_EQ(zc::RewriteSafeMath(body), body) << "no call of a risky built-in is left";
}

// The pass texts use the same library and prelude, but the only define is the pass's own. The
// effect main is renamed to fxUnusedMainZem and the pass main is appended last. In this copy sqrt
// is rewritten, but i_uv stays.
TEST(ShaderAssembly, PassTextsKeepTheEffectMainAsAnUncalledFunction) {
  const std::string source =
      "vec4 fxPre(vec2 uv) { return vec4(sqrt(uv.x)); }\n"
      "void main() { fragColor = texture(inputTexture, i_uv); }\n";
  struct PassCase {
    const char* define;
    std::string text;
    const char* passMain;
  };
  const PassCase cases[] = {
      {"FX_PRE", zc::AssemblePreText(source), kPreMain},
      {"FX_STATE", zc::AssembleStateText(source), kStateMain},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.define);
    const std::string head = std::string("#define ") + c.define +
                             " 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n" +
                             kSafeMath + "// ZemFX common";
    EXPECT_EQ(c.text.substr(0, head.size()), head);
    EXPECT_NE(c.text.find("vec4 fxPre(vec2 uv) { return vec4(fxSqrt(uv.x)); }\n"
                          "void fxUnusedMainZem() { fragColor = texture(inputTexture, i_uv); }\n"),
              std::string::npos);
    const std::string passMain = c.passMain;
    // Guards the substr below against an offset that would underflow.
    ASSERT_GE(c.text.size(), passMain.size());
    EXPECT_EQ(c.text.substr(c.text.size() - passMain.size()), passMain);
  }
}

// An effect built like ArcEffect, from a description of what its constructor does.
struct EffectSetup {
  // Each name becomes a 0..1 parameter with a default of 0.5, added before ConfigureEffect adds
  // the framework parameters.
  std::vector<std::string> params;
  int make3D = 0;
  int autoMaterial = 0;
  int defaultMask = 0;
  bool pre = false;
  bool state = false;
  int historyFrames = 0;
  std::string source = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";
};

class TestEffect : public FXBase {
 public:
  // The enables must come before ConfigureEffect, which assembles the pass texts and the history
  // count as it configures the effect.
  explicit TestEffect(const EffectSetup& setup) {
    for (const std::string& name : setup.params) {
      AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
    }
    if (setup.pre) EnablePre();
    if (setup.state) EnableState();
    if (setup.historyFrames != 0) EnableHistory(setup.historyFrames);
    ConfigureEffect(setup.source.c_str(), setup.make3D, setup.autoMaterial, setup.defaultMask);
  }
};

std::vector<std::string> ParamNames(const FXBase& effect) {
  std::vector<std::string> names;
  for (FFUInt32 i = 0; i < effect.GetNumParams(); ++i) {
    names.push_back(effect.GetParamByIndex(i)->GetName());
  }
  return names;
}

bool HasLine(const std::string& text, const std::string& line) {
  // Requires the newline, so "FX_MAKE_3D 1" cannot be matched by a longer value on the same line.
  return text.find(line + "\n") != std::string::npos;
}

const std::vector<std::string> kFrameworkMotion = {"Motion_Mode", "Motion", "Motion_Sens",
                                                   "Motion_Decay"};
const std::vector<std::string> kFrameworkAlways = {
    "Debris",  "Collide", "Ground",      "Material", "Edge_Smooth",
    "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// With no parameters the list is the 4 motion parameters followed by the 10 that are always added.
// An exact, case-sensitive "Motion_Sens" removes the motion four, and make3D 1 adds "Studio_3D"
// between the effect's own parameters and the fixed list.
TEST(ConfigureEffect, FrameworkMotionOnlyWithoutAnOwnMotionSens) {
  struct Case {
    const char* name;
    EffectSetup setup;
    std::vector<std::string> expected;
    bool frameworkMotion;
  };
  const Case cases[] = {
      {"no parameters at all", {}, Join({kFrameworkMotion, kFrameworkAlways}), true},
      {"its own Motion_Sens, with 3D",
       {{"Amount", "Motion_Sens"}, 1},
       Join({{"Amount", "Motion_Sens", "Studio_3D"}, kFrameworkAlways}),
       false},
      {"a longer name",
       {{"Motion_Sens2"}},
       Join({{"Motion_Sens2"}, kFrameworkMotion, kFrameworkAlways}),
       true},
      {"the same letters in another case",
       {{"motion_sens"}},
       Join({{"motion_sens"}, kFrameworkMotion, kFrameworkAlways}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestEffect effect(c.setup);
    EXPECT_EQ(ParamNames(effect), c.expected);
    EXPECT_EQ(effect.FrameworkMotion(), c.frameworkMotion);
    // UsesMotion matches FrameworkMotion here because TestEffect never turns on motion itself.
    EXPECT_EQ(effect.UsesMotion(), c.frameworkMotion) << "the test effect does not set it itself";
    const std::string text = effect.GetFragmentText();
    EXPECT_TRUE(
        HasLine(text, std::string("#define FX_MOTION_REVEAL ") + (c.frameworkMotion ? "1" : "0")));
    EXPECT_TRUE(HasLine(text, std::string("#define FX_MAKE_3D ") + (c.setup.make3D ? "1" : "0")));
  }
}

// Lowercase "inertia" anywhere, even in a comment, or a call to bodyVel turns generic inertia off.
// The parameter name "Inertia", with its capital, does not.
TEST(ConfigureEffect, GenericInertiaUnlessTheSourceMentionsIt) {
  const struct {
    const char* source;
    bool genericInertia;
  } cases[] = {
      {"void main() { fragColor = vec4(0.0); }", true},
      {"// follows the inertia field\nvoid main() { fragColor = vec4(0.0); }", false},
      {"void main() { fragColor = vec4(bodyVel(vec2(0.5)), 0.0, 1.0); }", false},
      {"void main() { fragColor = vec4(Inertia); }", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EffectSetup setup;
    setup.source = c.source;
    const TestEffect effect(setup);
    EXPECT_EQ(effect.GenericInertia(), c.genericInertia);
    EXPECT_TRUE(HasLine(effect.GetFragmentText(), std::string("#define FX_GENERIC_INERTIA ") +
                                                      (c.genericInertia ? "1" : "0")));
  }
}

TEST(ConfigureEffect, AutoMaterialIsClampedToTheTable) {
  // Clamped to 0..9, so -3 is stored as 0 and 12 as 9.
  const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {7, 7}, {9, 9}, {12, 9}};
  for (const auto& [given, stored] : cases) {
    EffectSetup setup;
    setup.autoMaterial = given;
    EXPECT_EQ(TestEffect(setup).GetAutoMaterial(), stored) << given;
  }
}

TEST(ConfigureEffect, DefaultMaskSelectsScopeAndSource) {
  const struct {
    int defaultMask;
    float scope;
    float maskSource;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}};
  for (const auto& c : cases) {
    EffectSetup setup;
    setup.defaultMask = c.defaultMask;
    const TestEffect effect(setup);
    EXPECT_EQ(effect.FindParam("Scope")->GetDefault(), c.scope) << c.defaultMask;
    EXPECT_EQ(effect.FindParam("Mask_Source")->GetDefault(), c.maskSource) << c.defaultMask;
  }
}

TEST(ConfigureEffect, PassTextsOnlyWhenEnabled) {
  EffectSetup setup;
  setup.source = "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n" + setup.source;
  const TestEffect plain(setup);
  EXPECT_TRUE(plain.GetPreText().empty());
  EXPECT_TRUE(plain.GetStateText().empty());
  setup.pre = true;
  const TestEffect withPre(setup);
  // An enabled pass text equals the standalone assembly of the same source.
  EXPECT_EQ(withPre.GetPreText(), zc::AssemblePreText(setup.source));
  EXPECT_TRUE(withPre.GetStateText().empty());
  setup.pre = false;
  setup.state = true;
  const TestEffect withState(setup);
  EXPECT_TRUE(withState.GetPreText().empty());
  EXPECT_EQ(withState.GetStateText(), zc::AssembleStateText(setup.source));
  EXPECT_TRUE(withState.UsesState());
  EXPECT_FALSE(withState.UsesPre());
}

TEST(ConfigureEffect, HistoryFramesAtMostFour) {
  // Clamped to 0..4, so -2 is stored as 0 and 9 as 4.
  const std::pair<int, int> cases[] = {{-2, 0}, {1, 1}, {4, 4}, {9, 4}};
  for (const auto& [given, stored] : cases) {
    EffectSetup setup;
    setup.historyFrames = given;
    EXPECT_EQ(TestEffect(setup).HistoryFrames(), stored) << given;
  }
}

TEST(ArcEffect, ParametersInHostOrderWithDefaultsAndRanges) {
  const struct {
    const char* name;
    const char* displayName;
    float value;
    float min;
    float max;
  } expected[] = {
      {"Intensity", "Intensity", 1.8f, 0, 4},
      {"Reach", "Reach", 0.5f, 0, 1},
      {"Flicker", "Flicker", 14, 1, 40},
      {"Hue", "Hue", 0.6f, 0, 1},
      {"Thickness", "Thickness", 0.5f, 0, 1},
      {"Motion_Boost", "Motion Boost", 0.7f, 0, 1},
      {"Motion_Sens", "Motion Sens", 0.6f, 0, 1},
      {"Motion_Decay", "Motion Decay", 0.92f, 0, 0.99f},
      {"Volume_3D", "Volume 3D", 0, 0, 1},
      {"Mix", "Mix", 1, 0, 1},
      {"Studio_3D", "Studio 3D", 0, 0, 1},
      {"Debris", "Debris", 0.35f, 0, 1},
      {"Collide", "Collide", 1, 0, 1},
      {"Ground", "Ground", 1, 0, 1},
      {"Material", "Material", 0, 0, 11},
      {"Edge_Smooth", "Edge Smooth", 0.8f, 0, 1},
      {"Inertia", "Inertia", 1, 0, 2},
      {"Scope", "Scope", 1, 0, 1},
      {"Mask_Source", "Mask Source", 0, 0, 1},
      {"Luma_Key", "Luma Key", 0.12f, 0, 1},
      {"Render_Scale", "Render Scale", 0, 0, 3},
  };
  // 21 parameters. Each display name is the name with "_" replaced by a space, and Material's
  // maximum of 11 matches its 12 labels below.
  const ArcEffect arc;
  ASSERT_EQ(arc.GetNumParams(), std::size(expected));
  for (FFUInt32 i = 0; i < arc.GetNumParams(); ++i) {
    const ffglqs::Param& param = *arc.GetParamByIndex(i);
    SCOPED_TRACE(param.GetName());
    EXPECT_EQ(param.GetName(), expected[i].name);
    EXPECT_EQ(param.GetDisplayName(), expected[i].displayName);
    EXPECT_FLOAT_EQ(param.GetDefault(), expected[i].value);
    EXPECT_FLOAT_EQ(param.GetRange().min, expected[i].min);
    EXPECT_FLOAT_EQ(param.GetRange().max, expected[i].max);
  }
  // The GLSL uniforms keep the underscore names.
  const std::string program = arc.PrefixFragmentText(arc.GetFragmentText());
  EXPECT_TRUE(HasLine(program, "uniform float Motion_Sens;"));
  EXPECT_TRUE(HasLine(program, "uniform float Studio_3D;"));
}

TEST(ArcEffect, OptionLabels) {
  const ArcEffect arc;
  // Returns an empty list for an unknown name, because the loop condition checks the pointer
  // first.
  const auto labels = [&arc](const char* name) {
    const ffglqs::Param* param = arc.FindParam(name);
    std::vector<std::string> all;
    for (FFUInt32 i = 0; param && i < param->GetNumElements(); ++i) {
      all.push_back(param->GetElementName(i));
    }
    return all;
  };
  EXPECT_EQ(
      labels("Material"),
      (std::vector<std::string>{"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water",
                                "Viscous", "Gas Fire", "Light", "Corvas", "Sand Dust", "Digital"}));
  EXPECT_EQ(labels("Scope"), (std::vector<std::string>{"Full Frame", "Person"}));
  EXPECT_EQ(labels("Mask_Source"), (std::vector<std::string>{"Alpha (ZemAlpha)", "Luma Key"}));
  EXPECT_EQ(labels("Render_Scale"), (std::vector<std::string>{"Auto", "Full", "75%", "50%"}));
  EXPECT_EQ(arc.FindParam("Motion_Mode"), nullptr) << "the arc brings its own motion controls";
  // An effect with no parameters of its own gets the framework's two-option Motion_Mode.
  const TestEffect framework({});
  const ffglqs::Param* mode = framework.FindParam("Motion_Mode");
  ASSERT_NE(mode, nullptr);
  ASSERT_EQ(mode->GetNumElements(), 2u);
  EXPECT_STREQ(mode->GetElementName(0), "No Motion");
  EXPECT_STREQ(mode->GetElementName(1), "Motion");
}

// The arc brings its own motion controls, so FX_MOTION_REVEAL is 0 even though UsesMotion is true.
// Its make3D of 1 shows up as FX_MAKE_3D 1.
TEST(ArcEffect, ConfigurationBlockAndFeatureDefines) {
  const ArcEffect arc;
  EXPECT_EQ(arc.GetAutoMaterial(), 7);
  EXPECT_TRUE(arc.UsesMotion());
  EXPECT_TRUE(arc.GenericInertia());
  EXPECT_FALSE(arc.FrameworkMotion());
  EXPECT_FALSE(arc.UsesPre());
  EXPECT_FALSE(arc.UsesState());
  EXPECT_EQ(arc.HistoryFrames(), 0);
  EXPECT_TRUE(arc.GetPreText().empty());
  EXPECT_TRUE(arc.GetStateText().empty());
  const std::string defines =
      "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
      "#define FX_BRAND 0\n";
  EXPECT_EQ(arc.GetFragmentText().substr(0, defines.size()), defines);
  EXPECT_NE(arc.GetFragmentText().find("void fxMainZem()"), std::string::npos);
}

}  // namespace
