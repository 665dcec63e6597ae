#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// 0: input alpha; 1: luma key of the straight colour; 2: the whole picture.
float maskValue(int mode, vec4 c, float y) {
  if (mode == 1) {
    // A transparent pixel never counts, whatever colour it holds.
    float opaque = c.a >= 0.0001 ? 1.0 : 0.0;
    return smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * opaque;
  }
  if (mode == 2) return 1.0;
  return c.a;
}

void main() {
  int mode = int(floor(maskMode + 0.5));
  float m = 0.0;
  float l = 0.0;
  for (int k = 0; k < 4; ++k) {
    vec2 offset = vec2((k & 1) == 0 ? -0.25 : 0.25, k < 2 ? -0.25 : 0.25) * fieldTexel;
    vec4 c = texture(inputTexture, clamp(uv + offset, 0.0, 1.0) * maxUV);
    vec3 s = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
    float y = luma(s);
    m += maskValue(mode, c, y);
    l += y * c.a;
  }
  fragColor = vec4(m / 4.0, 0.0, 0.0, l / 4.0);
}
