// Turns an effect's GLSL source into the complete fragment texts the framework compiles.
#pragma once

#include <string>
#include <string_view>

namespace zc {

// Values of the feature defines at the top of the effect text.
struct EffectFeatures {
  bool genericInertia = false;
  bool make3D = false;
  bool motionReveal = false;
  bool brand = false;
};

// Replaces every call-shaped occurrence of name (not preceded by a letter, digit, '.' or '_',
// followed by optional spaces or tabs and '(') with replacement.
std::string RewriteIdentifier(std::string text, std::string_view name,
                              std::string_view replacement);
// Routes the risky built-ins (smoothstep, normalize, sqrt, pow, atan, log2, log) to their
// guarded fx versions.
std::string RewriteSafeMath(std::string text);

// Renames the first exact "void main()" to "void <name>()".
std::string RenameMain(std::string source, std::string_view name);
// Every "i_uv" becomes "fxUV", so the effect samples at the displaced coordinate.
std::string ReplaceInputCoordinate(std::string source);

std::string EffectDeclarations(const EffectFeatures& features);
// The prelude library, with the input read that stays within the picture.
const std::string& PreludeText();
// "#define <define> 1" and the declarations a pre or state text needs.
std::string PassDeclarations(std::string_view define);

// The text with the declaration "uniform <type> <name>;" turned into the constant value, so that
// the compiler folds away whatever that value switches off; unchanged without such a line.
std::string FoldUniform(std::string text, std::string_view name, std::string_view value,
                        std::string_view type = "float");

std::string AssembleEffectText(std::string_view source, const EffectFeatures& features);
std::string AssemblePreText(std::string_view source);
std::string AssembleStateText(std::string_view source);

}  // namespace zc
