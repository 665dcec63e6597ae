#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

// The history is stored in 8 bits: a step below one level would round back to where it started
// and the alpha would stop short of the input for ever, so it moves at least one level.
const float kLevel = 1.0 / 255.0;

void main() {
  vec4 c = texture(inputTexture, fxInputUV(uv));
  vec4 p = texture(prevTex, uv);
  float d = c.a - p.a;
  float k = clamp(amin + smoothstep(0.1, 0.45, abs(d)), 0.0, 1.0);
  float stepSize = max(k * abs(d), kLevel);
  // Nothing left to smooth: the input passes untouched, so a still picture is met exactly.
  if (warm < 0.5 || stepSize >= abs(d)) {
    fragColor = c;
    return;
  }
  float alpha = p.a + sign(d) * stepSize;
  // Where the alpha has all but vanished, keep last frame's colour so fading edges stay lit.
  vec3 colour = c.a > 0.02 ? c.rgb / c.a : (p.a > 0.001 ? p.rgb / p.a : vec3(0.0));
  fragColor = vec4(colour * alpha, alpha);
}
