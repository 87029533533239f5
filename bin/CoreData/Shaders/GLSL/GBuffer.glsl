// What the light pre-pass and deferred paths keep per pixel in 8-bit buffers: normals as 0..1 and the view
// depth (a share of the far clip distance) split over three bytes, so that positions can be rebuilt.
#ifndef GBUFFER_GLSL
#define GBUFFER_GLSL

vec3 EncodeNormal(vec3 normal)
{
    return normal * 0.5 + 0.5;
}

vec3 DecodeNormal(vec4 texel)
{
    return normalize(texel.rgb * 2.0 - 1.0);
}

// Whole bytes from the top down, so that reading them back needs no rounding of the upper ones.
vec3 EncodeDepth(float depth)
{
    float value = floor(clamp(depth, 0.0, 1.0) * 16777215.0);
    float high = floor(value / 65536.0);
    value -= high * 65536.0;
    float middle = floor(value / 256.0);
    float low = value - middle * 256.0;
    return vec3(high, middle, low) / 255.0;
}

float DecodeDepth(vec3 texel)
{
    vec3 bytes = floor(texel * 255.0 + 0.5);
    return dot(bytes, vec3(65536.0, 256.0, 1.0)) / 16777215.0;
}

#endif
