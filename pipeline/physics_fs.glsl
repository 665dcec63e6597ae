#version 410 core
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D signalTex;
uniform sampler2D neighbourTex;
uniform int physPad;
uniform vec2 fieldTexel;
uniform vec2 signalScale;
uniform vec2 signalOffset;
uniform float dt;
uniform float warm;
uniform float inertia;
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;

const float kSpringStiffness = 101.0;
const float kDampingRatio = 0.35;

// Field coordinate to padded signal grid coordinate.
vec2 signalCoord(vec2 p) {
  return p * signalScale + signalOffset;
}

// The flow window's sums: gradient products and gradient-time products, weighted.
float sxx;
float sxy;
float syy;
float sxt;
float syt;

// d: the two central differences and the temporal change of the signal at window point (i, j).
void addToWindow(int i, int j, vec3 d, vec2 e) {
  float gx = d.x / (2.0 * e.x);
  float gy = d.y / (2.0 * e.y);
  float gt = d.z / dt;
  float w = exp(-float(i * i + j * j) * 0.25);
  sxx += gx * gx * w;
  sxy += gx * gy * w;
  syy += gy * gy * w;
  sxt += gx * gt * w;
  syt += gy * gt * w;
}

// Differences and temporal change of the signal at window point (i, j), filtered.
vec3 filteredSignal(int i, int j, vec2 e) {
  return texture(signalTex, signalCoord(uv + vec2(i, j) * e * 1.5)).xyz;
}

// Lucas-Kanade over a 5 x 5 window, 1.5 texels apart, read from the padded signal grid; returns
// the measured velocity and the gradient energy.
vec3 measuredVelocity(vec2 e) {
  sxx = 0.0;
  sxy = 0.0;
  syy = 0.0;
  sxt = 0.0;
  syt = 0.0;
  // Points with both indices even lie on texel centres and need no filtering.
  ivec2 centre = ivec2(gl_FragCoord.xy) + physPad;
  for (int j = -2; j <= 2; j += 2)
    for (int i = -2; i <= 2; i += 2)
      addToWindow(i, j, texelFetch(signalTex, centre + ivec2(i, j) * 3 / 2, 0).xyz, e);
  // The others lie midway between two or four texel centres.
  for (int j = -2; j <= 2; j += 2)
    for (int i = -1; i <= 1; i += 2) addToWindow(i, j, filteredSignal(i, j, e), e);
  for (int j = -1; j <= 1; j += 2)
    for (int i = -2; i <= 2; ++i) addToWindow(i, j, filteredSignal(i, j, e), e);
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
    vec4 n = texture(neighbourTex, signalCoord(q));
    float wm = 0.3 + n.b;
    sum += n.rg * wm;
    weightSum += wm;
  }
  return sum / weightSum;
}

void main() {
  vec2 e = fieldTexel;
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec4 n = texelFetch(neighbourTex, texel + physPad, 0);
  float softMask = n.b;
  float weightedLuma = n.a;
  vec4 p = texelFetch(physTex, texel, 0);
  vec4 v = texelFetch(physVTex, texel, 0);

  vec3 measured = measuredVelocity(e);
  float confidence = smoothstep(20.0, 200.0, measured.z) * warm;
  vec2 nbr = neighbourVelocity(e);
  // Velocity persists longer inside the body than around it.
  float inside = smoothstep(0.3, 0.7, softMask);
  float keep = exp(-dt * mix(4.0, 1.5, inside));
  vec2 vel = mix(mix(nbr, p.rg, 0.35) * keep, measured.xy, 0.6 * confidence) * warm;
  vec2 acc = clamp((vel - p.rg) / dt, -6.0, 6.0);

  // Semi-implicit Euler, velocity first; the body's acceleration pushes the spring back.
  float damping = 2.0 * kDampingRatio * sqrt(kSpringStiffness);
  vec2 sv = v.rg + (-kSpringStiffness * p.ba - damping * v.rg - acc * 3.0 * inertia) * dt;
  vec2 displacement = clamp(p.ba + sv * dt, -0.08, 0.08);

  springOut = vec4(sv * warm, softMask, weightedLuma);
  physOut = vec4(vel, displacement * warm);
}
