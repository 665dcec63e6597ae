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

// Mean trail of the four direct neighbours; edge texels stand in beyond the border, as the
// clamped sampling of the field does.
float neighbourTrail(ivec2 texel) {
  ivec2 lastTexel = textureSize(prevTex, 0) - 1;
  return (texelFetch(prevTex, clamp(texel + ivec2(1, 0), ivec2(0), lastTexel), 0).r +
          texelFetch(prevTex, clamp(texel - ivec2(1, 0), ivec2(0), lastTexel), 0).r +
          texelFetch(prevTex, clamp(texel + ivec2(0, 1), ivec2(0), lastTexel), 0).r +
          texelFetch(prevTex, clamp(texel - ivec2(0, 1), ivec2(0), lastTexel), 0).r) /
         4.0;
}

void main() {
  // Premultiplied luma on purpose: keyed-out areas count as black.
  float lc = 0.0;
  for (int k = 0; k < 4; ++k) {
    vec2 offset = vec2((k & 1) == 0 ? -0.25 : 0.25, k < 2 ? -0.25 : 0.25) * fieldTexel;
    lc += luma(texture(inputTexture, clamp(uv + offset, 0.0, 1.0) * maxUV).rgb);
  }
  lc /= 4.0;

  // The history is read on texel centres, so whole texels serve.
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec4 p = texelFetch(prevTex, texel, 0);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
  float kept = mix(p.r, neighbourTrail(texel), 0.5) * decay;
  // A fall smaller than the store can hold would keep a faint trail for ever.
  if (kept < p.r) kept = max(min(kept, p.r - storeStep(p.r)), 0.0);
  float hist = max(raw, kept);
  fragColor = vec4(hist, raw, lc, 1.0);
}
