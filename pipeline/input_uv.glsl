// Picture coordinate p (0 to 1 over the picture) to a coordinate of the input texture. A host may
// hand over a texture larger than its picture (maxUV below 1): p is held to the centres of the
// picture's outermost texels, so filtering never reaches the margin beyond, and an input of the
// picture's own size reads exactly as with clamp to edge.
vec2 fxInputUV(vec2 p) {
  vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
  return clamp(p * maxUV, halfTexel, maxUV - halfTexel);
}
