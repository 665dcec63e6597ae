/*
 * Holds the words the effect shows to people. These are a one-sentence summary, a table of
 * per-parameter purposes looked up by name, a hint for an input that lacks alpha, and a note on
 * where the effect belongs in a filter chain.
 */
#include "plugin/EffectWords.h"

namespace zc::words {

namespace {

// One table row: the parameter name exactly as callers pass it, and its one-line purpose.
struct Purposes {
  const char* name;
  const char* purpose;
};

// Keys use underscores because Purpose compares them exactly; a name spelt with a space, like
// "Mask Source" in the notes below, finds nothing.
constexpr Purposes kPurposes[] = {
    {"Intensity", "brightness of the arcs and their glow"},
    {"Reach", "how strongly the arcs fill the band around the outline"},
    {"Flicker", "new arc patterns per second"},
    {"Hue", "the arcs' tint round the colour wheel (0 and 1 are the same red)"},
    {"Thickness", "width of the arc lines"},
    {"Motion_Boost", "extra arcs where the subject moves"},
    {"Motion_Sens", "how small a movement counts for Motion Boost"},
    {"Motion_Decay", "how long the motion's extra arcs linger"},
    {"Volume_3D", "lights the arcs as a relief"},
    {"Mix", "dry/wet: 0 gives the input back, 1 the full effect"},
    {"Studio_3D", "turns the whole effect picture into a lit relief"},
    {"Debris", "how many pieces fly off the moving subject (with a Material)"},
    {"Collide", "how hard the pieces bounce off the body, floor and sides"},
    {"Ground", "above 0.5 a floor at the bottom where pieces land"},
    {"Material", "what the debris pieces are"},
    {"Edge_Smooth", "temporal smoothing of the subject's edge"},
    {"Inertia", "how far the arcs lag behind the moving body"},
    {"Scope", "Person follows the keyed subject; Full Frame takes the whole frame"},
    {"Mask_Source", "where the subject comes from: the input's alpha or a luma key"},
    {"Luma_Key", "brightness threshold of the luma key"},
    {"Render_Scale", "internal resolution of the effect pass"},
};

}  // namespace

const char* Summary() {
  return "Electric arcs along the outline of a keyed subject (the input's alpha, or a luma key)";
}

const char* Purpose(std::string_view parameterName) {
  // Linear search; comparing a string_view with a const char* compares text rather than pointers,
  // and is case-sensitive.
  for (const Purposes& entry : kPurposes)
    if (parameterName == entry.name) return entry.purpose;
  // An unknown name gives an empty string, never null, so callers can print the result without a
  // check.
  return "";
}

const char* NoAlphaHint() {
  // Adjacent literals join into one static string, so the returned pointer stays valid for the
  // whole program.
  return "the input has no transparency, so Mask Source \"Alpha\" finds no outline and draws no "
         "arcs; key the subject first, or set Mask Source to \"Luma Key\"";
}

const char* KeyFirstNote() {
  return "The arcs follow the input's alpha. Put Zem Corva after a key or background removal "
         "(Chroma Key, Color Key, a background removal plugin), or set Mask Source to \"Luma "
         "Key\" for a subject brighter than its background.";
}

}  // namespace zc::words
