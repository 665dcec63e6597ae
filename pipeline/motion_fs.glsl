#version 410 core
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The spacing of half floats at v: a step below it rounds back to v in the field's store.
float storeStep(float v) {
  int e;
  frexp(max(abs(v), 1.0 / 16384.0), e);
  return exp2(float(e - 11));
}

void main() {
  // Premultiplied luma on purpose: keyed-out areas count as black.
  float lc = 0.0;
  for (int k = 0; k < 4; ++k) {
    vec2 offset = vec2((k & 1) == 0 ? -0.25 : 0.25, k < 2 ? -0.25 : 0.25) * fieldTexel;
    lc += luma(texture(inputTexture, clamp(uv + offset, 0.0, 1.0) * maxUV).rgb);
  }
  lc /= 4.0;

  vec4 p = texture(prevTex, uv);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
  float nb = (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
              texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
              texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
              texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r) / 4.0;
  float kept = mix(p.r, nb, 0.5) * decay;
  // A fall smaller than the store can hold would keep a faint trail for ever.
  if (kept < p.r) kept = max(min(kept, p.r - storeStep(p.r)), 0.0);
  float hist = max(raw, kept);
  fragColor = vec4(hist, raw, lc, 1.0);
}
