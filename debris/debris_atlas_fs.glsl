#version 410 core
// Each piece born this frame keeps the square of the effect picture around its birth point in
// its own 32 x 32 tile; every other tile stays as it was.
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;
in vec2 uv;
out vec4 fragColor;

void main() {
  vec2 tile = floor(uv * vec2(12.0, 8.0));
  ivec2 piece = ivec2(int(tile.y) * 12 + int(tile.x), 0);
  vec4 s2 = texelFetch(s2Tex, piece, 0);
  if (s2.z < 0.5) {
    fragColor = texelFetch(prevAtlas, ivec2(gl_FragCoord.xy), 0);
    return;
  }
  vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
  vec2 centre = texelFetch(s0Tex, piece, 0).xy;
  fragColor = texture(fxTex, centre + loc * s2.x * vec2(1.0 / aspect, 1.0));
}
