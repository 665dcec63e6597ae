#version 410 core
// Compiled as it stands for the mask alone; with MOTION_FIELD defined the same four input reads
// also give the motion field, written to the second attachment.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
in vec2 uv;
layout(location = 0) out vec4 fragColor;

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

#ifdef MOTION_FIELD
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;
layout(location = 1) out vec4 motionOut;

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

// lc: this frame's premultiplied luma over the texel's footprint.
vec4 motionFrom(float lc) {
  // The history is read on texel centres, so whole texels serve.
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec4 p = texelFetch(prevTex, texel, 0);
  float thr = mix(0.14, 0.012, sens);
  float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
  float kept = mix(p.r, neighbourTrail(texel), 0.5) * decay;
  // A fall smaller than the store can hold would keep a faint trail for ever.
  if (kept < p.r) kept = max(min(kept, p.r - storeStep(p.r)), 0.0);
  float hist = max(raw, kept);
  return vec4(hist, raw, lc, 1.0);
}
#endif

void main() {
  int mode = int(floor(maskMode + 0.5));
  float m = 0.0;
  float l = 0.0;
  float premultipliedLuma = 0.0;
  for (int k = 0; k < 4; ++k) {
    vec2 offset = vec2((k & 1) == 0 ? -0.25 : 0.25, k < 2 ? -0.25 : 0.25) * fieldTexel;
    vec4 c = texture(inputTexture, fxInputUV(uv + offset));
    vec3 s = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
    float y = luma(s);
    m += maskValue(mode, c, y);
    l += y * c.a;
    // For motion, keyed-out areas count as black on purpose.
    premultipliedLuma += luma(c.rgb);
  }
  fragColor = vec4(m / 4.0, 0.0, 0.0, l / 4.0);
#ifdef MOTION_FIELD
  motionOut = motionFrom(premultipliedLuma / 4.0);
#endif
}
