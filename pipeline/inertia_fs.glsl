#version 410 core
uniform sampler2D physTex;
uniform float aspYX;
in vec2 uv;
out vec4 fragColor;

void main() {
  // Golden-angle disc, stretched by aspYX so it is round in picture space.
  vec2 sum = vec2(0.0);
  for (int k = 0; k < 9; ++k) {
    float angle = 2.39996 * float(k);
    float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
    vec2 offset = vec2(cos(angle) * radius * aspYX, sin(angle) * radius);
    float weight = k == 0 ? 2.0 : 1.0;
    sum += weight * texture(physTex, clamp(uv + offset, 0.0, 1.0)).ba;
  }
  fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
