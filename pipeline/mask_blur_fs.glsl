#version 410 core
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
out vec4 fragColor;

// Every tap lies on a texel centre, so whole-texel reads (clamped like the edge sampling) give
// what filtered ones would, for less.
vec4 tap(ivec2 texel, ivec2 lastTexel) {
  return texelFetch(src, clamp(texel, ivec2(0), lastTexel), 0);
}

void main() {
  // The horizontal pass blurs coverage into both kernels; the vertical one continues each.
  bool vertical = passIndex >= 0.5;
  ivec2 size = textureSize(src, 0);
  ivec2 centre = ivec2(gl_FragCoord.xy);
  ivec2 stride = ivec2(round(dir * vec2(size)));
  ivec2 lastTexel = size - 1;
  vec4 c = tap(centre, lastTexel);

  float small = 0.0;
  float smallWeight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float w = exp(-float(i * i) / 8.0);
    vec4 s = tap(centre + i * stride, lastTexel);
    small += w * (vertical ? s.g : s.r);
    smallWeight += w;
  }

  // Every third texel: a wide reach for few taps.
  float large = 0.0;
  float largeWeight = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float w = exp(-float(i * i) / 32.0);
    vec4 s = tap(centre + 3 * i * stride, lastTexel);
    large += w * (vertical ? s.b : s.r);
    largeWeight += w;
  }

  fragColor = vec4(c.r, small / smallWeight, large / largeWeight, c.a);
}
