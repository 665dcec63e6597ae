// ==== Arc: electric arcs along the outline of the subject ====
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);
vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }
vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}
vec3 blurR(vec2 uv, float r)
{
    vec3 sum = 2.0 * S(uv);
    float weight = 2.0;
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(angle), sin(angle)) / resolution;
        sum += S(uv + d * r) + 1.5 * S(uv + 0.5 * d * r);
        weight += 2.5;
    }
    return sum / weight;
}
vec2 vor(vec2 q)
{
    vec2 cell = floor(q);
    vec2 d = vec2(9.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 c = cell + vec2(float(x), float(y));
            float dist = length(c + hash22(c) - q);
            if (dist < d.x) {
                d = vec2(dist, d.x);
            } else if (dist < d.y) {
                d.y = dist;
            }
        }
    }
    return d;
}
float tick(float r) { return floor(time * r); }
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec3 c = clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
    float aa = clamp(alpha, 0.0, 1.0);
    // Mix 1 keeps nothing of the dry side, so it is not read.
    if (Mix < 1.0) {
        vec4 o = hostPM();
        vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
        c = mix(orig, c, Mix);
        aa = mix(o.a, aa, Mix);
    }
    // Valid premultiplied already for any input in range; the wrapper's guard is the last step.
    return vec4(c * aa, aa);
}
// ==== end of helpers ====
void main()
{
    SETUP
    vec4 F = field(uv);
    // Only the soft band across the outline, where the wide mask is neither empty nor full.
    float band = smoothstep(0.01, 0.3, F.b) * (1.0 - smoothstep(0.75, 0.98, F.b));
    vec3 col = s;
    float alpha = a;
    // Outside it no arc, glow or white core can show, so most pixels skip all of their work.
    if (band > 0.0) {
        float mo = motionAt(uv).r;
        float reg = band * (0.35 + Motion_Boost * mo * 1.5) * (0.4 + Reach * 1.2);
        float tk = tick(Flicker);
        float w = 0.02 + Thickness * 0.05;
        // Constant between flicker steps, a new pattern at each step.
        float n1 = snoise(vec3(P * 16.0, tk * 0.37)) + 0.5 * snoise(vec3(P * 38.0, tk * 0.51 + 3.0));
        float n2 = snoise(vec3(P * 22.0 + 5.0, tk * 0.29 + 9.0));
        // Thin lines along the zero crossings of both noises.
        float arc = (1.0 - smoothstep(0.0, w, abs(n1))) + 0.7 * (1.0 - smoothstep(0.0, 0.8 * w, abs(n2)));
        float glow = (1.0 - smoothstep(0.0, 6.0 * w, abs(n1))) * 0.35;
        float I = clamp((arc + glow) * reg * Intensity, 0.0, 1.5);
        col = s + hueRGB(Hue, 0.6) * I + vec3(1.0) * clamp(arc * reg * Intensity - 0.4, 0.0, 1.0);
        alpha = max(a, clamp(I, 0.0, 1.0));
    }
    fragColor = finish(col, alpha, uv);
}
