// Distance fog from the zone: the fog factor is 1 up to fog start and 0 from fog end on, so beyond fog end
// only the fog colour remains. HEIGHTFOG thins the fog above the zone's fog height.
// Both fog terms are linear in the view depth and the world height, so the vertex stage works them out
// (GetFogTerms) and the pixel stage only clamps the interpolated terms: per pixel this is the same factor
// without reading the fog parameters.
#ifndef FOG_GLSL
#define FOG_GLSL

uniform vec3 cFogColor;
// (fog end / far, far / (fog end - fog start), fog height in world Y, height scale).
uniform vec4 cFogParams;

// The normalised view depth and world height of a vertex as (distance term, height term): the distance term
// reaches 1 at fog start and 0 at fog end, the height term 0 at the fog height.
vec2 GetFogTerms(float depth, float height)
{
    return vec2((cFogParams.x - depth) * cFogParams.y, (height - cFogParams.z) * cFogParams.w);
}

// How much of a surface's own colour the fog leaves, from the interpolated fog terms.
float GetFogFactor(vec2 fogTerms)
{
    float fogFactor = clamp(fogTerms.x, 0.0, 1.0);
#ifdef HEIGHTFOG
    return mix(fogFactor, 1.0, clamp(fogTerms.y, 0.0, 1.0));
#else
    return fogFactor;
#endif
}

vec3 ApplyFog(vec3 color, vec2 fogTerms)
{
    return mix(cFogColor, color, GetFogFactor(fogTerms));
}

#endif
