// Distance fog from the zone: the fog factor is 1 up to fog start and 0 from fog end on, so beyond fog end
// only the fog colour remains. HEIGHTFOG thins the fog above the zone's fog height.
#ifndef FOG_GLSL
#define FOG_GLSL

uniform vec3 cFogColor;
// (fog end / far, far / (fog end - fog start), fog height in world Y, height scale).
uniform vec4 cFogParams;

float GetFogFactor(float depth)
{
    return clamp((cFogParams.x - depth) * cFogParams.y, 0.0, 1.0);
}

float GetHeightFogFactor(float depth, float height)
{
    float fogFactor = GetFogFactor(depth);
    float aboveFog = clamp((height - cFogParams.z) * cFogParams.w, 0.0, 1.0);
    return mix(fogFactor, 1.0, aboveFog);
}

// depthHeight holds the normalised view depth and the world height: how much of a surface's own colour the
// fog leaves.
float GetFogFactor(vec2 depthHeight)
{
#ifdef HEIGHTFOG
    return GetHeightFogFactor(depthHeight.x, depthHeight.y);
#else
    return GetFogFactor(depthHeight.x);
#endif
}

vec3 ApplyFog(vec3 color, vec2 depthHeight)
{
    return mix(cFogColor, color, GetFogFactor(depthHeight));
}

#endif
