#version 410 core
// Per field texel, on a grid padded by physPad texels on every side: the two central differences
// of the tracking signal, its change since the stored signal, and the signal itself. Sampling
// outside the field clamps each coordinate to the edge texel, so every difference the flow window
// takes is piecewise bilinear between texel centres: interpolating these values gives exactly
// what the window would compute from the signal, also near the border.
// Beside it, what the neighbour mean reads at one point, so one filtered read serves it: the
// previous body velocity and the soft mask; and the weighted luma, so the mask field itself
// need not be read again.
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform int physPad;
layout(location = 0) out vec4 signalOut;
layout(location = 1) out vec4 neighbourOut;

// Every texture read here is on the field grid.
ivec2 clampedTexel(ivec2 t) {
  return clamp(t, ivec2(0), textureSize(fieldTex, 0) - 1);
}

// Mostly the soft mask, a little luma, so both outline and texture can be tracked.
float signalOf(vec4 f) {
  return 0.75 * f.g + 0.25 * f.a;
}

float signalAt(ivec2 t) {
  return signalOf(texelFetch(fieldTex, clampedTexel(t), 0));
}

float storedSignalAt(ivec2 t) {
  vec4 v = texelFetch(physVTex, clampedTexel(t), 0);
  return 0.75 * v.b + 0.25 * v.a;
}

void main() {
  ivec2 t = ivec2(gl_FragCoord.xy) - physPad;
  vec4 f = texelFetch(fieldTex, clampedTexel(t), 0);
  float signal = signalOf(f);
  float dx = signalAt(t + ivec2(1, 0)) - signalAt(t - ivec2(1, 0));
  float dy = signalAt(t + ivec2(0, 1)) - signalAt(t - ivec2(0, 1));
  signalOut = vec4(dx, dy, signal - storedSignalAt(t), signal);
  neighbourOut = vec4(texelFetch(physTex, clampedTexel(t), 0).rg, f.g, f.a);
}
