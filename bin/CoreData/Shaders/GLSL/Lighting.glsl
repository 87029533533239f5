// One per-pixel light (DIRLIGHT, SPOTLIGHT or POINTLIGHT, optionally CUBEMASK) reaching a surface point: its
// colour faded by the light ramp over the share of its range, shaped by the spot texture or the cube mask, and
// the highlight of the half vector. Positions may be in world space or relative to the camera, as long as the
// light's position and matrices are given in the same space.
#ifndef LIGHTING_GLSL
#define LIGHTING_GLSL

// (colour, specular intensity).
uniform vec4 cLightColor;
// Direction towards a directional light.
uniform vec3 cLightDirPS;
// (position, 1 / range).
uniform vec4 cLightPosPS;
// Position to the spot light's texture, or the point light's rotation.
uniform mat4 cLightMatricesPS[4];
// Brightness by the share of the range: the left of the ramp at the light, the right at its range.
uniform sampler2D sLightRampMap;
#ifdef SPOTLIGHT
uniform sampler2D sLightSpotMap;
#endif
#ifdef CUBEMASK
uniform samplerCube sLightCubeMap;
#endif

#ifdef COMPILEPS
// The light's colour times its attenuation at pos; lightDir is set to the unit direction towards the light.
vec3 GetLightColor(vec3 pos, vec3 normal, out vec3 lightDir)
{
#ifdef DIRLIGHT
    lightDir = cLightDirPS;
    return cLightColor.rgb;
#else
    vec3 lightVec = cLightPosPS.xyz - pos;
    float lightDist = length(lightVec);
    lightDir = lightDist > 0.0 ? lightVec / lightDist : normal;
    vec3 attenuation = vec3(texture2D(sLightRampMap, vec2(min(lightDist * cLightPosPS.w, 1.0), 0.0)).r);
#ifdef SPOTLIGHT
    vec4 spotPos = cLightMatricesPS[0] * vec4(pos, 1.0);
    attenuation *= spotPos.w > 0.0 ? texture2DProj(sLightSpotMap, spotPos).rgb : vec3(0.0);
#endif
#ifdef CUBEMASK
    attenuation *= textureCube(sLightCubeMap, mat3(cLightMatricesPS[0]) * -lightVec).rgb;
#endif
    return cLightColor.rgb * attenuation;
#endif
}

// Blinn-Phong highlight of the light for a surface seen along toEye (unit, towards the eye).
float GetHighlight(vec3 normal, vec3 toEye, vec3 lightDir, float power)
{
    if (dot(normal, lightDir) <= 0.0)
        return 0.0;
    vec3 halfVec = normalize(toEye + lightDir);
    return pow(max(dot(normal, halfVec), 0.0), power);
}
#endif

#endif
