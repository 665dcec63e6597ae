#version 410 core
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
in vec2 uv;
out vec4 fragColor;

void main() {
  // The horizontal pass blurs coverage into both kernels; the vertical one continues each.
  bool vertical = passIndex >= 0.5;
  vec4 c = texture(src, uv);

  float small = 0.0;
  float smallWeight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float w = exp(-float(i * i) / 8.0);
    vec4 s = texture(src, uv + float(i) * dir);
    small += w * (vertical ? s.g : s.r);
    smallWeight += w;
  }

  // Every third texel: a wide reach for few taps.
  float large = 0.0;
  float largeWeight = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float w = exp(-float(i * i) / 32.0);
    vec4 s = texture(src, uv + float(3 * i) * dir);
    large += w * (vertical ? s.b : s.r);
    largeWeight += w;
  }

  fragColor = vec4(c.r, small / smallWeight, large / largeWeight, c.a);
}
