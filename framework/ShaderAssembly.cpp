/*
 * Builds the GLSL texts of an effect's main, pre and state programs from the effect's source. Each
 * assembly joins the prelude, the source with its main renamed and a framework main, then rewrites
 * calls to the listed math functions into their fx versions. The #defines, globals and safe-math
 * text are put in front only after that rewrite, so the safe-math definitions are never renamed.
 * FoldUniform later turns a chosen uniform declaration into a constant.
 */
#include "framework/ShaderAssembly.h"

#include <cctype>
#include <utility>

#include "framework/shaders/pre_main.glsl.h"
#include "framework/shaders/prelude.glsl.h"
#include "framework/shaders/safe_math.glsl.h"
#include "framework/shaders/state_main.glsl.h"
#include "framework/shaders/wrapper_main.glsl.h"
#include "pipeline/Passes.h"

namespace zc {

namespace {

struct SafeName {
  std::string_view name;
  std::string_view replacement;
};

// Applied in this order, each over the whole text.
constexpr SafeName kSafeNames[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

// Globals of every assembled text; the effect text adds the inertia inputs.
constexpr std::string_view kSharedGlobals =
    "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
constexpr std::string_view kInertiaGlobals =
    "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";

// The '.' makes member-style calls such as v.pow( and names ending in a listed one, such as
// mypow(, fail the left boundary.
bool isIdentifierNeighbour(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_';
}

// Only spaces and tabs may sit between the name and '(': a newline there means the call is not
// rewritten.
bool startsCall(std::string_view text, size_t position) {
  while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  return position < text.size() && text[position] == '(';
}

// Pass texts keep i_uv and get no inertia globals. The source's main becomes an unused function,
// and passMain supplies the program's main.
std::string assemblePassText(std::string_view source, std::string_view define,
                             std::string_view passMain) {
  std::string body(PreludeText());
  body += RenameMain(std::string(source), "fxUnusedMainZem");
  body += passMain;
  return PassDeclarations(define) + kSafeMath + RewriteSafeMath(std::move(body));
}

}  // namespace

// A name is replaced only as a call, for example "pow (x, 2.0)" becomes "fxPow (x, 2.0)". After
// each replacement the search resumes past the inserted text.
std::string RewriteIdentifier(std::string text, std::string_view name,
                              std::string_view replacement) {
  size_t position = text.find(name);
  while (position != std::string::npos) {
    const bool leftBoundary = position == 0 || !isIdentifierNeighbour(text[position - 1]);
    if (leftBoundary && startsCall(text, position + name.size())) {
      text.replace(position, name.size(), replacement);
      position = text.find(name, position + replacement.size());
    } else {
      position = text.find(name, position + 1);
    }
  }
  return text;
}

std::string RewriteSafeMath(std::string text) {
  for (const SafeName& entry : kSafeNames) {
    text = RewriteIdentifier(std::move(text), entry.name, entry.replacement);
  }
  return text;
}

// Only the first exact "void main()" is renamed, so "void main(void)" or extra spacing leaves the
// source unchanged.
std::string RenameMain(std::string source, std::string_view name) {
  constexpr std::string_view kMain = "void main()";
  const size_t position = source.find(kMain);
  if (position != std::string::npos) {
    source.replace(position, kMain.size(), "void " + std::string(name) + "()");
  }
  return source;
}

// Plain substring replacement, so any identifier containing i_uv is changed too.
std::string ReplaceInputCoordinate(std::string source) {
  constexpr std::string_view kFrom = "i_uv";
  constexpr std::string_view kTo = "fxUV";
  for (size_t position = source.find(kFrom); position != std::string::npos;
       position = source.find(kFrom, position + kTo.size())) {
    source.replace(position, kFrom.size(), kTo);
  }
  return source;
}

std::string EffectDeclarations(const EffectFeatures& features) {
  const auto value = [](bool on) { return on ? "1" : "0"; };
  std::string text;
  text += "#define FX_GENERIC_INERTIA ";
  text += value(features.genericInertia);
  text += "\n#define FX_MAKE_3D ";
  text += value(features.make3D);
  text += "\n#define FX_MOTION_REVEAL ";
  text += value(features.motionReveal);
  text += "\n#define FX_BRAND ";
  text += value(features.brand);
  text += "\n";
  text += kSharedGlobals;
  text += kInertiaGlobals;
  return text;
}

std::string PassDeclarations(std::string_view define) {
  return "#define " + std::string(define) + " 1\n" + std::string(kSharedGlobals);
}

// Needs the exact declaration text; with type float, name fxInertiaPre and value 1.0, "uniform
// float fxInertiaPre;" becomes "const float fxInertiaPre = 1.0;". Only the first match changes; if
// none is found, the text is returned as it was.
std::string FoldUniform(std::string text, std::string_view name, std::string_view value,
                        std::string_view type) {
  const std::string typed = std::string(type) + " " + std::string(name);
  const std::string declaration = "uniform " + typed + ";";
  const size_t position = text.find(declaration);
  if (position != std::string::npos)
    text.replace(position, declaration.size(), "const " + typed + " = " + std::string(value) + ";");
  return text;
}

const std::string& PreludeText() {
  // Built once, on first use, and shared by every later assembly.
  static const std::string text = WithInputUV(kPrelude);
  return text;
}

std::string AssembleEffectText(std::string_view source, const EffectFeatures& features) {
  std::string body(PreludeText());
  body += ReplaceInputCoordinate(RenameMain(std::string(source), "fxMainZem"));
  body += kWrapperMain;
  return EffectDeclarations(features) + kSafeMath + RewriteSafeMath(std::move(body));
}

std::string AssemblePreText(std::string_view source) {
  return assemblePassText(source, "FX_PRE", kPreMain);
}

std::string AssembleStateText(std::string_view source) {
  return assemblePassText(source, "FX_STATE", kStateMain);
}

}  // namespace zc
