#version 410 core
// One step of the piece pool: fragment x = i advances piece i and writes the quarter of its
// state that `stage` selects; all four stage draws compute the same step.
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;
in vec2 uv;
out vec4 fragColor;

// Its large intermediate values keep few digits, so it is computed exactly as written (no
// reassociation, no fused multiply-add): the same pieces on every driver.
float h21(vec2 p) {
  precise vec2 q = fract(p * vec2(123.34, 456.21));
  q += dot(q, q + 45.32);
  precise float r = q.x * q.y;
  return fract(r);
}

// Central difference of the wide mask blur: it rises into the subject.
vec2 wideGradient(vec2 p) {
  const float d = 0.004;
  return vec2(texture(fieldTex, p + vec2(d, 0.0)).b - texture(fieldTex, p - vec2(d, 0.0)).b,
              texture(fieldTex, p + vec2(0.0, d)).b - texture(fieldTex, p - vec2(0.0, d)).b);
}

struct Piece {
  vec2 pos;
  vec2 vel;
  float life;
  float gravity;
  float angle;
  float spin;
  float size;
  float phase;
  float spawned;
  float lifeScale;
  float z;
  float vz;
  float tilt;
  float tiltSpeed;
};

// Bounce off the moving body and push out of it; velocities in true proportions.
void collideWithBody(inout Piece p) {
  vec4 fc = texture(fieldTex, p.pos);
  if (fc.r <= 0.5) return;
  vec2 gn = wideGradient(p.pos);
  vec2 gP = vec2(gn.x / aspect, gn.y);
  if (length(gP) <= 1e-6) return;
  vec2 n = -gP / length(gP);
  vec2 vP = vec2(p.vel.x * aspect, p.vel.y);
  vec2 bP = texture(physTex, p.pos).rg * 1.6;
  bP.x *= aspect;
  vec2 vr = vP - bP;
  float vn = dot(vr, n);
  if (vn < 0.0) {
    vec2 vt = vr - vn * n;
    float r = mRest * mCollide;
    float fr = mFric * mCollide;
    vr = -r * vn * n + vt * (1.0 - fr);
    // Grazing hits make it tumble.
    p.spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
    p.tiltSpeed += abs(vn) * 6.0 * fr;
    vec2 v = bP + vr;
    p.vel = vec2(v.x / aspect, v.y);
  }
  float pen = max((fc.g - 0.5) * 0.03, 0.0) + 0.004;
  p.pos += vec2(n.x / aspect, n.y) * pen * mCollide;
}

void bounceOnFloor(inout Piece p) {
  float fy = 0.03 + p.size * 0.5;
  if (p.pos.y >= fy) return;
  p.pos.y = fy;
  if (p.vel.y < 0.0) {
    p.vel.y = -p.vel.y * mRest;
    if (p.vel.y < 0.06) p.vel.y = 0.0;
    p.vel.x *= 1.0 - mFric * 0.7;
    p.spin *= 0.4;
    p.tiltSpeed *= 0.3;
  }
  p.vel.x *= exp(-dt * 6.0 * mFric);
  // It lies down flat.
  p.tilt = mix(p.tilt, floor(p.tilt / 3.14159 + 0.5) * 3.14159, 0.25);
}

void advance(inout Piece p, float fi) {
  // Drag and gravity integrated exactly, so the path does not depend on the frame rate; bigger
  // pieces are heavier for their area and fall faster.
  float sizeMid = (mSizeMin + mSizeMax) * 0.5;
  float tau = mTau * clamp(p.size / max(sizeMid, 1e-4), 0.35, 2.8);
  float k = exp(-dt / tau);
  vec2 gv = vec2(0.0, -p.gravity * tau);
  vec2 vPrev = p.vel;
  p.vel = gv + (vPrev - gv) * k;
  p.vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb *
           vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
  p.pos += gv * dt + (vPrev - gv) * tau * (1.0 - k);

  float age = (1.0 - p.life) * mLife;
  if (mCollide > 0.0 && age > 0.08 && abs(p.z) < 0.28) collideWithBody(p);
  if (mFloor > 0.5 && mCollide > 0.0 && p.gravity > 0.05) bounceOnFloor(p);
  if (mCollide > 0.0) {
    if (p.pos.x < 0.0 && p.vel.x < 0.0) {
      p.pos.x = 0.0;
      p.vel.x = -p.vel.x * mRest;
    }
    if (p.pos.x > 1.0 && p.vel.x > 0.0) {
      p.pos.x = 1.0;
      p.vel.x = -p.vel.x * mRest;
    }
  }

  p.vz *= k;
  p.z = clamp(p.z + p.vz * dt, -1.1, 3.0);
  p.angle += p.spin * dt;
  p.spin *= exp(-dt / 1.5);
  p.tilt += p.tiltSpeed * dt;
  p.tiltSpeed *= exp(-dt / 2.0);

  p.life -= dt / (mLife * p.lifeScale);
  if (p.pos.x < -0.2 || p.pos.x > 1.2 || p.pos.y < -0.2 || p.pos.y > 1.35) p.life = 0.0;
}

void bear(inout Piece p, float fi, vec2 pc, vec2 bv, float spd, vec2 nout, bool drip) {
  vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)), h21(vec2(seed, fi * 3.0)),
                 h21(vec2(seed * 0.7, fi + 11.0)));
  float strong = smoothstep(0.15, 1.2, spd);
  vec2 inherited = bv * mInherit * inertia;
  p.pos = pc;
  p.z = 0.0;
  p.life = 1.0;
  p.angle = 0.0;
  p.tilt = 0.0;
  if (drip) {
    p.vel = vec2(0.0, -0.05);
    p.vz = 0.0;
  } else {
    p.vel = inherited +
            nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia +
            (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
    // Some fly at the camera, some away.
    p.vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
  }
  p.gravity = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
  p.spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
  p.tiltSpeed = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

  // Violent moves make bigger chunks or smaller drops, over a wide log-normal spread.
  float sMid = (mSizeMin + mSizeMax) * 0.5;
  float sizeTarget = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
  float size = mix(sMid, sizeTarget, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
  size *= exp((hh.w - 0.5) * 1.9);
  p.size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
  // Light pieces are flung harder, heavy ones lag.
  float massK = clamp(p.size / max(sMid, 1e-4), 0.4, 2.5);
  if (!drip)
    p.vel = (p.vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(hh.y * 5.3));
  p.lifeScale = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
  p.phase = hh.x * 97.0;
  p.spawned = 1.0;
}

// Up to 24 candidate points; the first on a moving outline of the effect picture gives birth.
void tryBirth(inout Piece p, float fi) {
  if (h21(vec2(fi, seed)) >= min(amount * 0.6 * mSpawn, 0.95)) return;
  for (int j = 0; j < 24; ++j) {
    float fj = float(j);
    // Exactly as written too: one fused multiply-add would move the candidate.
    precise vec2 atX = vec2(fi * 1.37 + fj, seed * 1.1);
    precise vec2 atY = vec2(fj * 2.11 + fi, seed * 1.7 + 3.0);
    vec2 pc = vec2(h21(atX), h21(atY));
    vec2 bv = texture(physTex, pc).rg * 1.6;
    float spd = length(bv * vec2(aspect, 1.0));
    float edge = 1.0 - abs(texture(fieldTex, pc).b - 0.5) * 2.0;
    float mot = useMotion > 0.5 ? texture(motionTex, pc).r : 1.0;
    if (edge < 0.35 || mot < 0.3 || texture(fxTex, pc).a < 0.6) continue;
    vec2 gn = wideGradient(pc);
    vec2 nout = length(gn) > 1e-5 ? -gn / length(gn) : vec2(0.0);
    // A slow lower edge drips.
    bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
    if (spd < 0.15 && !drip) continue;
    if (drip && h21(vec2(fi + 3.0, seed * 2.3)) > 0.25) continue;
    bear(p, fi, pc, bv, spd, nout, drip);
    return;
  }
}

void main() {
  ivec2 texel = ivec2(int(gl_FragCoord.x), 0);
  float fi = float(texel.x);
  vec4 s0 = texelFetch(s0Tex, texel, 0);
  vec4 s1 = texelFetch(s1Tex, texel, 0);
  vec4 s2 = texelFetch(s2Tex, texel, 0);
  vec4 s3 = texelFetch(s3Tex, texel, 0);
  Piece p = Piece(s0.xy, s0.zw, s1.x, s1.y, s1.z, s1.w, s2.x, s2.y, 0.0,
                  s2.w <= 0.1 ? 1.0 : s2.w, s3.x, s3.y, s3.z, s3.w);
  if (p.life > 0.0) {
    advance(p, fi);
  } else {
    p.life = 0.0;
    tryBirth(p, fi);
  }

  if (stage < 0.5)
    fragColor = vec4(p.pos, p.vel);
  else if (stage < 1.5)
    fragColor = vec4(max(p.life, 0.0), p.gravity, p.angle, p.spin);
  else if (stage < 2.5)
    fragColor = vec4(p.size, p.phase, p.spawned, p.lifeScale);
  else
    fragColor = vec4(p.z, p.vz, p.tilt, p.tiltSpeed);
}
