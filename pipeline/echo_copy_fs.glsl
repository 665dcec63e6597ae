#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
in vec2 uv;
out vec4 fragColor;

// The visible picture stretched over the whole slot.
void main() { fragColor = texture(inputTexture, fxInputUV(uv)); }
