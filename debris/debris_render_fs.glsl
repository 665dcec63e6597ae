#version 410 core
// The final picture: the effect picture enlarged to the output, with every piece drawn behind it
// (showing through its transparent parts) or, when flying at the camera, in front of it.
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;
// Per screen tile, the pieces that can reach it (bit i % 32 of word i / 32 for piece i).
uniform usampler2D tileTex;
uniform vec2 outputSize;
uniform int tileSize;
in vec2 uv;
out vec4 fragColor;

// The camera stands this many frame heights in front of the performer.
const float DCAM = 2.0;
// Key light, deliberately not normalised.
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);

// Its large intermediate values keep few digits, so it is computed exactly as written (no
// reassociation, no fused multiply-add): the same pieces on every driver.
float h21(vec2 p) {
  precise vec2 q = fract(p * vec2(123.34, 456.21));
  q += dot(q, q + 45.32);
  precise float r = q.x * q.y;
  return fract(r);
}

// Defined everywhere and alike on every platform.
float satan(float y, float x) {
  return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}

vec3 straight(vec4 c, vec3 d) {
  return c.a > 1e-3 ? c.rgb / c.a : d;
}

vec4 atlasAt(vec2 tile, vec2 t) {
  return texture(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

float glowAlpha(vec3 glow) {
  return clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0);
}

// The pieces whose reach or floor shadow may touch this pixel's tile.
uvec4 tilePieces() {
  ivec2 tile = ivec2(uv * outputSize) / tileSize;
  return texelFetch(tileTex, clamp(tile, ivec2(0), textureSize(tileTex, 0) - 1), 0);
}

void main() {
  vec2 P = vec2(uv.x * aspect, uv.y);
  vec2 C = vec2(aspect * 0.5, 0.5);
  vec4 f = texture(fxTex, uv);
  vec4 front = vec4(0.0);
  vec4 back = vec4(0.0);
  float floorShadow = 0.0;
  vec3 glowF = vec3(0.0);
  vec3 glowB = vec3(0.0);
  // Light bounced from the effect around this pixel, read once the first piece reaches it.
  vec3 env = vec3(0.0);
  bool envRead = false;

  // Only the tile's pieces, in index order: every other piece is rejected by the reach test below
  // and casts no shadow here, so skipping it changes nothing.
  uvec4 pieces = tilePieces();
  // Most tiles hold no piece: a software rasteriser then skips the whole loop rather than
  // stepping through it with every pixel masked off.
  if (any(notEqual(pieces.xyz, uvec3(0u)))) {
    // One loop over the three words, not one per word: a GPU steps through the body once per
    // piece rather than once per piece and word.
    for (uvec3 left = pieces.xyz; any(notEqual(left, uvec3(0u)));) {
      int word = left.x != 0u ? 0 : (left.y != 0u ? 1 : 2);
      uint bits = left[word];
      int i = 32 * word + findLSB(bits);
      left[word] = bits & (bits - 1u);
      ivec2 texel = ivec2(i, 0);
      vec4 s0 = texelFetch(s0Tex, texel, 0);
      vec4 s2 = texelFetch(s2Tex, texel, 0);
      vec4 s3 = texelFetch(s3Tex, texel, 0);
      float z = s3.x;
      // Nearer pieces are bigger, farther ones smaller.
      float persp = DCAM / max(DCAM + z, 0.35);
      vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
      vec2 vP = vec2(s0.z * aspect, s0.w) * persp;
      float spd = length(vP);
      float sz0 = s2.x * persp;
      float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA +
                  1.5 * spd * lastDt;
      // A snapped piece sits on its grid cell's centre, up to half the cell's diagonal away; the cell
      // is at most the piece's largest size.
      if (mQuant > 0.5) ext += 0.7072 * max(1.35 * (1.0 + mExpand) * sz0, 0.004);
      vec2 dp0 = P - cp;

      float hgt = s0.y - 0.03;
      if (hgt < 0.2 && uv.y < 0.08) {
        vec2 sp = vec2(P.x - cp.x, 5.0 * (P.y - 0.03));
        float alive = texelFetch(s1Tex, texel, 0).x >= 0.001 ? 1.0 : 0.0;
        floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(2.0 * sz0 * sz0, 1e-6)) *
                                           exp(-12.0 * max(hgt, 0.0)) * alive * 0.5);
      }
      if (dot(dp0, dp0) > ext * ext) continue;
      vec4 s1 = texelFetch(s1Tex, texel, 0);
      float life = s1.x;
      if (life <= 0.0) continue;

      float age = (1.0 - life) * mLife;
      float ph = s2.y;
      float endB = 1.0 - smoothstep(0.0, 0.5, life);
      float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
      vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;

      // One frame of shutter squeezes the piece's local space along its travel.
      float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
      if (spd > 1e-4 && mShape != 3 && mShape != 6) {
        vec2 e = vP / spd;
        dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
      }
      if (mQuant > 0.5) {
        float q = max(sz, 0.004);
        dp = P - (floor(cp / q) + 0.5) * q;
      }

      float ang = s1.z + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + 1.3 * ph) : 0.0);
      float tilt = s3.z + (mFlutW > 0.0 ? 0.9 * sin(0.7 * mFlutW * age + ph) : 0.0);
      float ct = cos(tilt);
      // Edge-on the piece is foreshortened; leaves glide mostly face-on.
      float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
      float ca = cos(ang);
      float sa = sin(ang);
      vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
      vec2 lf = vec2(l.x / fore, l.y);
      vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
      float dif = abs(dot(n, Lk));
      float backside = ct < 0.0 ? 0.62 : 1.0;

      if (!envRead) {
        vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) +
                    texture(fxTex, uv - vec2(0.05 / aspect, 0.0)) +
                    texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
        env = straight(envS / 4.0, vec3(0.0)) * min(envS.a / 4.0 + 0.15, 1.0);
        envRead = true;
      }
      vec2 tile = vec2(float(i % 12), float(i / 12));
      vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
      const vec2 centre = vec2(0.5);

      float m = 0.0;
      vec4 c = vec4(0.0);
      float thick = 0.0;
      float emissive = 0.0;
      bool shiny = false;
      if (mShape == 0) {
        // Irregular flake.
        float th = satan(lf.y, lf.x);
        float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
        float r = length(lf);
        m = 1.0 - smoothstep(rr - 0.06, rr, r);
        thick = 0.35 * smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
        c = atlasAt(tile, tuv);
      } else if (mShape == 1) {
        // Faceted chip with three, four or five sides; the polished cut edge catches light.
        float nn = 3.0 + floor(3.0 * fract(0.37 * ph));
        float th = satan(lf.y, lf.x) + ph;
        float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
        float r = length(lf);
        m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
        thick = smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
        c = atlasAt(tile, tuv);
        c.rgb += 0.3 * thick * c.a;
        shiny = true;
      } else if (mShape == 2) {
        // Leaf with a midrib.
        float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
        m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
        thick = 0.25 * smoothstep(w - 0.1, w - 0.02, abs(lf.x));
        c = atlasAt(tile, tuv);
        c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
        c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;
      } else if (mShape == 3) {
        // Droplet: a clear body with a bright rim where it reflects the room.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        q.x /= 1.0 + 8.0 * mStretch * spd + blurLen;
        m = 1.0 - smoothstep(0.85, 1.0, length(q));
        vec3 body = straight(atlasAt(tile, centre), vec3(0.6));
        vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
        float fr = pow(1.0 - nd.z, 3.0);
        vec3 col = mix(1.05 * body + 0.08, env + 0.6 * body + 0.25, fr) +
                   1.6 * pow(max(reflect(-Lk, nd).z, 0.0), 50.0);
        c = vec4(col, 0.85 + 0.15 * fr);
      } else if (mShape == 4) {
        // Three soft lobes rolling around each other.
        float rot = age * (0.6 + 0.4 * fract(ph));
        vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
        vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
        vec2 l1 = l - o1;
        vec2 l2 = l - o2;
        m = 0.32 * (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l1, l1)) +
                    0.6 * exp(-3.5 * dot(l2, l2)));
        c = vec4(straight(atlasAt(tile, clamp(0.15 * l + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
        emissive = mAdditive;
      } else if (mShape == 5) {
        // Glint.
        float r = length(l);
        float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
        m = (exp(-14.0 * r * r) + 0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) +
                                         exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
            mix(1.0, tw, mTwinkle);
        c = vec4(1.6 * mix(straight(atlasAt(tile, centre), vec3(1.0)), vec3(1.0), 0.35), 1.0);
        emissive = 1.0;
      } else if (mShape == 6) {
        // Hot streak, white at birth and cooling through orange to red.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        float len = 1.0 + 14.0 * mStretch * spd + blurLen;
        float along = clamp(q.x / len, -1.0, 0.3);
        m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) *
            (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
            mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
        float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
        vec3 hot = 1.8 * mix(straight(atlasAt(tile, centre), vec3(1.0, 0.7, 0.3)),
                             vec3(1.0, 0.95, 0.8), 0.4);
        c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), 0.6 * cool), 1.0);
        emissive = 1.0;
      } else if (mShape == 7) {
        // Grain.
        m = 1.0 - smoothstep(0.7, 1.0, length(l));
        float grain = 0.8 + 0.4 * h21(vec2(float(i), 3.0));
        c = vec4(straight(atlasAt(tile, centre), vec3(0.7)) * grain, 1.0);
      } else {
        // Pixel block, dropping out for whole fifteenths of a second.
        if (h21(vec2(float(i), floor(15.0 * ptime))) < 0.18) continue;
        vec2 lq = dp / sz;
        float edge = max(abs(lq.x), abs(lq.y));
        m = edge <= 0.7 ? 1.0 : 0.0;
        thick = edge >= 0.55 ? 0.4 : 0.0;
        c = atlasAt(tile, clamp(0.5 * lq + 0.5, 0.02, 0.98));
        shiny = true;
      }

      // Lit like an object in the room: key light, the effect around it and the floor below.
      if (mShape != 3 && emissive < 0.5) {
        vec3 alb = straight(c, vec3(0.5));
        float nearFloor = exp(-10.0 * max(s0.y - 0.03, 0.0));
        vec3 floorBounce = straight(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25 * nearFloor;
        vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
        col = mix(col, 0.55 * col, thick);
        if (shiny) col += vec3(pow(max(reflect(-Lk, n).z, 0.0), 40.0) * 0.8);
        c = vec4(min(col, vec3(1.0)) * c.a, c.a);
      }
      c.rgb *= 0.72 + 0.56 * fract(3.17 * ph);
      if (mShape == 4) {
        float grown = 1.0 + mExpand * (1.0 - life);
        m /= grown * grown;
      } else if (mShape == 5) {
        m += 0.18 / (1.0 + 10.0 * dot(l, l));
      }
      // At the end of its life the edges soften into a blur while the piece fades.
      float blob = 0.85 * exp(-1.6 * dot(lf, lf));
      m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);
      // Near and far pieces a touch out of focus, far ones hazier.
      float dof = clamp(0.35 * abs(z), 0.0, 0.6);
      m *= 1.0 - 0.35 * dof;
      if (z > 0.0) c.rgb *= 1.0 - clamp(0.18 * z, 0.0, 0.45);
      m *= smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
      if (m <= 0.001) continue;

      bool inFront = z < -0.05;
      if (emissive > 0.0) {
        if (inFront)
          glowF += c.rgb * m * emissive;
        else
          glowB += c.rgb * m * emissive;
        c *= 1.0 - emissive;
      }
      c *= m;
      if (inFront)
        front = c + front * (1.0 - c.a);
      else
        back = c + back * (1.0 - c.a);
    }
  }

  vec4 behind = back + vec4(glowB, glowAlpha(glowB)) * (1.0 - back.a);
  behind += vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
  vec4 res = f + behind * (1.0 - f.a);
  vec4 infront = front + vec4(glowF, glowAlpha(glowF)) * (1.0 - front.a);
  vec4 o = infront + res * (1.0 - infront.a);
  float alpha = clamp(o.a, 0.0, 1.0);
  fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
