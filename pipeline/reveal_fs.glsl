#version 410 core
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  float changed = 0.0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      vec2 p = uv + vec2(i, j) * texel;
      vec4 c = texture(curTex, p);
      vec4 q = texture(prevTex, p);
      float change = max(abs(luma(c.rgb) - luma(q.rgb)), 0.8 * abs(c.a - q.a));
      changed += change >= thr ? 1.0 : 0.0;
    }
  }
  // One or two changed pixels are noise; five or more are motion.
  float raw = smoothstep(2.5, 5.0, changed) * warm;
  float h = texture(histTex, uv).r;
  float hb = 0.5 * h +
             0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                      texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                      texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                      texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
  float kept = hb * decay;
  // The history is stored in 8 bits: a fall below one level would keep a trail for ever.
  if (kept < h) kept = max(min(kept, h - 1.0 / 255.0), 0.0);
  fragColor = vec4(max(raw, kept), raw, 0.0, 1.0);
}
