// Picture coordinate p (0 to 1 over the picture) to a coordinate of a texture of the given size
// whose picture fills visible of it. A host may hand over a texture larger than its picture
// (visible below 1): p is held to the centres of the picture's outermost texels, so filtering
// never reaches the margin beyond, and a texture of the picture's own size reads exactly as with
// clamp to edge.
vec2 fxPictureUV(vec2 p, vec2 size, vec2 visible) {
  vec2 halfTexel = 0.5 / size;
  return clamp(p * visible, halfTexel, visible - halfTexel);
}
vec2 fxInputUV(vec2 p) { return fxPictureUV(p, vec2(textureSize(inputTexture, 0)), maxUV); }
