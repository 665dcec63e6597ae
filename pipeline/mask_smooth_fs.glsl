#version 410 core
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
out vec4 fragColor;

// The spacing of half floats at v: a step below it rounds back to v in the field's store.
vec4 storeStep(vec4 v) {
  ivec4 e;
  frexp(max(abs(v), vec4(1.0 / 16384.0)), e);
  return exp2(vec4(e - 11));
}

void main() {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec4 c = texelFetch(curTex, texel, 0);
  vec4 p = texelFetch(prevTex, texel, 0);
  vec4 d = c - p;
  // Small changes move by amin only; large ones pass at once, so motion does not smear.
  vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(d)), 0.0, 1.0);
  // At least one storage step, so a still mask is met exactly instead of stalling short of it.
  vec4 stepSize = max(a * abs(d), storeStep(p));
  vec4 smoothed = mix(p + sign(d) * stepSize, c, lessThanEqual(abs(d), stepSize));
  fragColor = warm > 0.5 ? smoothed : c;
}
