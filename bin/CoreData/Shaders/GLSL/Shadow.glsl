// How much of a per-pixel light reaches a point past its shadow casters, under SHADOW (LQSHADOW: one sample
// instead of four). Include after the light's uniforms (cLightPosPS, cLightMatricesPS). The result is 1 where
// nothing casts, "ShadowIntensity" (the light's shadow intensity, faded by distance) where everything does.
// Directional lights pick their cascade by view depth and fade out towards the end of the last one; spot
// lights project through their shadow matrix; point lights find the cube face and its place in the six-face
// map through the face-selection and indirection cube maps.
#ifndef SHADOW_GLSL
#define SHADOW_GLSL
#ifdef SHADOW

uniform sampler2DShadow sShadowMap;
// Point lights: (face width, face height) share of the map, less the border, and the border's offset.
uniform vec4 cShadowCubeAdjust;
// (depth scale, depth offset) of the shadow camera's projection, then the cascade fade's start and 1 / length.
uniform vec4 cShadowDepthFade;
// (share of the light each lit sample adds, share that reaches a fully shadowed point).
uniform vec2 cShadowIntensity;
uniform vec2 cShadowMapInvSize;
// View depth (share of the far clip) where each cascade ends.
uniform vec4 cShadowSplits;
#ifdef POINTLIGHT
uniform samplerCube sFaceSelectCubeMap;
uniform samplerCube sIndirectionCubeMap;
#endif

#ifdef COMPILEPS
// Depth comparison of a projected shadow map position: 0 in shadow, 1 lit; four samples a texel apart at
// high quality (the matrices have moved the position half a texel back to centre them).
float SampleShadow(vec4 shadowPos)
{
#ifdef LQSHADOW
    float inLight = shadow2DProj(sShadowMap, shadowPos).r;
#else
    vec2 offsets = cShadowMapInvSize * shadowPos.w;
    float inLight = shadow2DProj(sShadowMap, shadowPos).r +
        shadow2DProj(sShadowMap, vec4(shadowPos.x + offsets.x, shadowPos.yzw)).r +
        shadow2DProj(sShadowMap, vec4(shadowPos.x, shadowPos.y + offsets.y, shadowPos.zw)).r +
        shadow2DProj(sShadowMap, vec4(shadowPos.xy + offsets, shadowPos.zw)).r;
#endif
    return cShadowIntensity.y + cShadowIntensity.x * inLight;
}

// The light's share at a world position whose normalised view depth is depth.
float GetShadow(vec3 worldPos, float depth)
{
#if defined(DIRLIGHT)
    vec4 pos = vec4(worldPos, 1.0);
    vec4 shadowPos;
    if (depth < cShadowSplits.x)
        shadowPos = cLightMatricesPS[0] * pos;
    else if (depth < cShadowSplits.y)
        shadowPos = cLightMatricesPS[1] * pos;
    else if (depth < cShadowSplits.z)
        shadowPos = cLightMatricesPS[2] * pos;
    else
        shadowPos = cLightMatricesPS[3] * pos;
    float fade = clamp((depth - cShadowDepthFade.z) * cShadowDepthFade.w, 0.0, 1.0);
    return min(SampleShadow(shadowPos) + fade, 1.0);
#elif defined(SPOTLIGHT)
    return SampleShadow(cLightMatricesPS[1] * vec4(worldPos, 1.0));
#else
    vec3 lightVec = worldPos - cLightPosPS.xyz;
    // Depth along the face's axis is the face camera's view depth.
    vec3 axis = textureCube(sFaceSelectCubeMap, lightVec).rgb;
    float faceDepth = max(abs(dot(lightVec, axis)), 0.000001);
    vec4 indirection = textureCube(sIndirectionCubeMap, lightVec);
    vec2 uv = indirection.xy * cShadowCubeAdjust.xy + vec2(indirection.z * 0.5, indirection.w) + cShadowCubeAdjust.zw;
    return SampleShadow(vec4(uv, cShadowDepthFade.x + cShadowDepthFade.y / faceDepth, 1.0));
#endif
}
#endif

#endif
#endif
