#version 410 core
// For each screen tile of the output, the pieces the composite may draw or shade there: a 96-bit
// mask, piece i at bit i % 32 of word i / 32. A piece is left out only when no pixel of the tile
// can pass its reach test or catch a non-zero floor shadow from it, so the composite visiting the
// mask draws exactly what it draws visiting every piece.
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mQuant;
uniform vec2 outputSize;
uniform int tileSize;
out uvec4 tileMask;

const float DCAM = 2.0;
// exp(-x) is 0 in single precision from x = 104 on (2^-150 and below), whatever the driver's
// exp; the shadow's own exponent is kept below this with room for rounding.
const float kShadowCut = 110.0;

// Squared distance from p to the nearest point of the box lo..hi.
float boxDistance2(vec2 p, vec2 lo, vec2 hi) {
  vec2 d = max(max(lo - p, p - hi), vec2(0.0));
  return dot(d, d);
}

void main() {
  vec2 firstPixel = floor(gl_FragCoord.xy) * float(tileSize);
  vec2 lastPixel = min(firstPixel + float(tileSize), outputSize) - 1.0;
  // The tile's pixel centres in uv, widened by a quarter pixel on every side: the composite's
  // interpolated uv is off by far less.
  vec2 uvLo = (firstPixel + 0.25) / outputSize;
  vec2 uvHi = (lastPixel + 0.75) / outputSize;
  vec2 lo = vec2(uvLo.x * aspect, uvLo.y);
  vec2 hi = vec2(uvHi.x * aspect, uvHi.y);
  bool floorBand = uvLo.y < 0.08;
  vec2 C = vec2(aspect * 0.5, 0.5);

  uvec3 mask = uvec3(0u);
  for (int i = 0; i < 96; ++i) {
    ivec2 texel = ivec2(i, 0);
    // A piece that is not alive is neither drawn nor casts a shadow.
    if (texelFetch(s1Tex, texel, 0).x <= 0.0) continue;
    vec4 s0 = texelFetch(s0Tex, texel, 0);
    float z = texelFetch(s3Tex, texel, 0).x;
    float persp = DCAM / max(DCAM + z, 0.35);
    vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
    float spd = length(vec2(s0.z * aspect, s0.w) * persp);
    float sz0 = texelFetch(s2Tex, texel, 0).x * persp;
    float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA +
                1.5 * spd * lastDt;
    // A snapped piece sits on its grid cell's centre, up to half the cell's diagonal away; the cell
    // is at most the piece's largest size.
    if (mQuant > 0.5) ext += 0.7072 * max(1.35 * (1.0 + mExpand) * sz0, 0.004);
    // Written so that a value that is not a number keeps the piece.
    bool reaches = !(boxDistance2(cp, lo, hi) > ext * ext);
    bool shades = false;
    if (floorBand && s0.y < 0.2301) {
      float dx = max(max(lo.x - cp.x, cp.x - hi.x), 0.0);
      float dy = 5.0 * max(max(lo.y - 0.03, 0.03 - hi.y), 0.0);
      shades = !(dx * dx + dy * dy > kShadowCut * max(2.0 * sz0 * sz0, 1e-6));
    }
    if (reaches || shades) mask[i / 32] |= 1u << uint(i % 32);
  }
  tileMask = uvec4(mask, 0u);
}
