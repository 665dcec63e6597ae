#version 410 core
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;
in vec2 uv;
out vec4 fragColor;

const float kSpringStiffness = 101.0;
const float kDampingRatio = 0.35;

// Mostly the soft mask, a little luma, so both outline and texture can be tracked.
float signalAt(vec2 p) {
  vec4 f = texture(fieldTex, p);
  return 0.75 * f.g + 0.25 * f.a;
}

float storedSignalAt(vec2 p) {
  vec4 v = texture(physVTex, p);
  return 0.75 * v.b + 0.25 * v.a;
}

// Lucas-Kanade over a 5 x 5 window; returns the measured velocity and the gradient energy.
vec3 measuredVelocity(vec2 e) {
  float sxx = 0.0;
  float sxy = 0.0;
  float syy = 0.0;
  float sxt = 0.0;
  float syt = 0.0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      vec2 q = uv + vec2(i, j) * e * 1.5;
      float gx = (signalAt(q + vec2(e.x, 0.0)) - signalAt(q - vec2(e.x, 0.0))) / (2.0 * e.x);
      float gy = (signalAt(q + vec2(0.0, e.y)) - signalAt(q - vec2(0.0, e.y))) / (2.0 * e.y);
      float gt = (signalAt(q) - storedSignalAt(q)) / dt;
      float w = exp(-float(i * i + j * j) * 0.25);
      sxx += gx * gx * w;
      sxy += gx * gy * w;
      syy += gy * gy * w;
      sxt += gx * gt * w;
      syt += gy * gt * w;
    }
  }
  float tr = sxx + syy;
  // Tikhonov term keeps flat and edge-only windows from blowing up.
  float lambda = 0.02 * tr + 0.001;
  float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
  vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) /
            max(det, 1e-6);
  vn = clamp(vn, -4.0, 4.0);
  vn *= smoothstep(0.03, 0.09, length(vn));
  return vec3(vn, tr);
}

vec2 neighbourVelocity(vec2 e) {
  vec2 sum = vec2(0.0);
  float weightSum = 0.0;
  for (int k = 0; k < 8; ++k) {
    float angle = 6.2831853 * float(k) / 8.0;
    vec2 q = uv + vec2(cos(angle), sin(angle)) * e * 2.5;
    float wm = 0.3 + texture(fieldTex, q).g;
    sum += texture(physTex, q).rg * wm;
    weightSum += wm;
  }
  return sum / weightSum;
}

void main() {
  vec2 e = fieldTexel;
  vec4 f = texture(fieldTex, uv);
  vec4 p = texture(physTex, uv);
  vec4 v = texture(physVTex, uv);

  vec3 measured = measuredVelocity(e);
  float confidence = smoothstep(20.0, 200.0, measured.z) * warm;
  vec2 nbr = neighbourVelocity(e);
  // Velocity persists longer inside the body than around it.
  float inside = smoothstep(0.3, 0.7, f.g);
  float keep = exp(-dt * mix(4.0, 1.5, inside));
  vec2 vel = mix(mix(nbr, p.rg, 0.35) * keep, measured.xy, 0.6 * confidence) * warm;
  vec2 acc = clamp((vel - p.rg) / dt, -6.0, 6.0);

  // Semi-implicit Euler, velocity first; the body's acceleration pushes the spring back.
  float damping = 2.0 * kDampingRatio * sqrt(kSpringStiffness);
  vec2 sv = v.rg + (-kSpringStiffness * p.ba - damping * v.rg - acc * 3.0 * inertia) * dt;
  vec2 displacement = clamp(p.ba + sv * dt, -0.08, 0.08);

  fragColor = stage < 0.5 ? vec4(sv * warm, f.g, f.a) : vec4(vel, displacement * warm);
}
