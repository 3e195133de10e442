#version 440
// The layer of TopClipRect's content, cut to a rectangle with rounded corners. The edge is
// anti-aliased over one screen pixel: the distance to the rounded rectangle, in logical units,
// divided by how much it changes from one pixel to the next.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float radius;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 half_ = itemSize * 0.5;
    vec2 q = abs(qt_TexCoord0 * itemSize - half_) - (half_ - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (coverage * qt_Opacity);
}
