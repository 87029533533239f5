#version 120
// Lit surfaces: the material's diffuse colour (times the diffuse map with DIFFMAP and the vertex colour with
// VERTEXCOLOR) times the light, plus the emissive colour, then the zone's fog.
// Without PERPIXEL the light is the zone's ambient plus up to four vertex lights (NUMVERTEXLIGHTS), summed
// per vertex. With PERPIXEL one light (DIRLIGHT, SPOTLIGHT or POINTLIGHT) is lit per pixel and added to
// what is below it; AMBIENT makes it the first light of a surface, adding the ambient and emissive colours.
// SHADOW (with LQSHADOW for one sample) darkens it where its shadow map says casters are in the way.
// A directional light on a flat face gives the same colour per vertex and per pixel.
#include "Transform.glsl"
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
uniform vec3 cMatEmissiveColor;
uniform vec4 cUOffset;
uniform vec4 cVOffset;
uniform vec4 cAmbientStartColor;
// The end colour minus the start colour.
uniform vec4 cAmbientEndColor;
// World space to the zone's box as 0..1 on each axis.
uniform mat4 cZone;
#ifdef NUMVERTEXLIGHTS
// Per light: (colour, 1 / range or 0 for a directional light), (direction towards the light, spot cutoff or
// -1), (world position, 1 / (1 - cutoff)).
uniform vec4 cVertexLights[12];
#endif
uniform sampler2D sDiffMap;

#ifdef PERPIXEL
// (colour, specular intensity).
uniform vec4 cLightColor;
// Direction towards a directional light.
uniform vec3 cLightDirPS;
// (world position, 1 / range).
uniform vec4 cLightPosPS;
// (colour, specular power).
uniform vec4 cMatSpecColor;
uniform vec3 cCameraPosPS;
// World space to the spot light's texture, or the point light's rotation.
uniform mat4 cLightMatricesPS[4];
// Brightness by the share of the range: the left of the ramp at the light, the right at its range.
uniform sampler2D sLightRampMap;
#ifdef SPOTLIGHT
uniform sampler2D sLightSpotMap;
#endif
#ifdef CUBEMASK
uniform samplerCube sLightCubeMap;
#endif
varying vec3 vNormal;
varying vec3 vWorldPos;
#endif
#include "Shadow.glsl"

varying vec2 vTexCoord;
varying vec4 vColor;
// The ambient and vertex lights.
varying vec3 vLight;
varying vec2 vDepthHeight;

#ifdef COMPILEVS
attribute vec3 iNormal;
attribute vec2 iTexCoord;
#ifdef VERTEXCOLOR
attribute vec4 iColor;
#endif

vec3 GetAmbient(vec3 worldPos)
{
    float height = clamp((cZone * vec4(worldPos, 1.0)).y, 0.0, 1.0);
    return cAmbientStartColor.rgb + cAmbientEndColor.rgb * height;
}

#ifdef NUMVERTEXLIGHTS
// One vertex light: N.L times the attenuation, which falls with the square of the distance's share of the
// range as the default light ramp does, and the spot cone's edge.
vec3 GetVertexLight(int index, vec3 worldPos, vec3 normal)
{
    vec4 colorInvRange = cVertexLights[index * 3];
    vec4 directionCutoff = cVertexLights[index * 3 + 1];
    vec4 positionInvCutoff = cVertexLights[index * 3 + 2];

    vec3 lightDir = directionCutoff.xyz;
    float attenuation = 1.0;
    if (colorInvRange.w > 0.0)
    {
        vec3 lightVec = positionInvCutoff.xyz - worldPos;
        float lightDist = length(lightVec);
        lightDir = lightDist > 0.0 ? lightVec / lightDist : normal;
        float falloff = 1.0 - clamp(lightDist * colorInvRange.w, 0.0, 1.0);
        attenuation = falloff * falloff;
        if (directionCutoff.w > -1.0)
        {
            float spotCos = dot(lightDir, directionCutoff.xyz);
            attenuation *= clamp((spotCos - directionCutoff.w) * positionInvCutoff.w, 0.0, 1.0);
        }
    }
    return colorInvRange.rgb * max(dot(normal, lightDir), 0.0) * attenuation;
}
#endif
#endif

#if defined(COMPILEPS) && defined(PERPIXEL)
// The light's colour reaching a pixel, times N.L; the specular highlight goes to specular.
vec3 GetPixelLight(vec3 worldPos, vec3 normal, out vec3 specular)
{
#ifdef DIRLIGHT
    vec3 lightDir = cLightDirPS;
    vec3 attenuation = vec3(1.0);
#else
    vec3 lightVec = cLightPosPS.xyz - worldPos;
    float lightDist = length(lightVec);
    vec3 lightDir = lightDist > 0.0 ? lightVec / lightDist : normal;
    vec3 attenuation = vec3(texture2D(sLightRampMap, vec2(lightDist * cLightPosPS.w, 0.0)).r);
#ifdef SPOTLIGHT
    vec4 spotPos = cLightMatricesPS[0] * vec4(worldPos, 1.0);
    attenuation *= spotPos.w > 0.0 ? texture2DProj(sLightSpotMap, spotPos).rgb : vec3(0.0);
#endif
#ifdef CUBEMASK
    attenuation *= textureCube(sLightCubeMap, mat3(cLightMatricesPS[0]) * -lightVec).rgb;
#endif
#endif
#ifdef SHADOW
    attenuation *= GetShadow(worldPos, vDepthHeight.x);
#endif
    float diffuse = max(dot(normal, lightDir), 0.0);
    vec3 light = cLightColor.rgb * diffuse * attenuation;
#ifdef SPECULAR
    vec3 halfVec = normalize(normalize(cCameraPosPS - worldPos) + lightDir);
    float highlight = diffuse > 0.0 ? pow(max(dot(normal, halfVec), 0.0), cMatSpecColor.a) : 0.0;
    specular = cMatSpecColor.rgb * cLightColor.a * highlight * attenuation * cLightColor.rgb;
#else
    specular = vec3(0.0);
#endif
    return light;
}
#endif

void VS()
{
    vec3 worldPos = GetWorldPos();
    vec3 normal = GetWorldNormal(iNormal);
    gl_Position = GetClipPos(worldPos);
    gl_ClipVertex = gl_Position;
    vDepthHeight = vec2(GetDepth(gl_Position), worldPos.y);
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
    #ifdef VERTEXCOLOR
        vColor = iColor;
    #else
        vColor = vec4(1.0);
    #endif

    vec3 light = GetAmbient(worldPos);
    #ifdef NUMVERTEXLIGHTS
        for (int i = 0; i < NUMVERTEXLIGHTS; ++i)
            light += GetVertexLight(i, worldPos, normal);
    #endif
    vLight = light;
    #ifdef PERPIXEL
        vNormal = normal;
        vWorldPos = worldPos;
    #endif
}

void PS()
{
    vec4 diffColor = cMatDiffColor * vColor;
    #ifdef DIFFMAP
        vec4 texel = texture2D(sDiffMap, vTexCoord);
        #ifdef ALPHAMASK
            if (texel.a < 0.5)
                discard;
        #endif
        diffColor *= texel;
    #endif
    #ifdef PERPIXEL
        vec3 specular;
        vec3 light = GetPixelLight(vWorldPos, normalize(vNormal), specular);
        #ifdef AMBIENT
            vec3 color = diffColor.rgb * (vLight + light) + specular + cMatEmissiveColor;
        #else
            vec3 color = diffColor.rgb * light + specular;
        #endif
    #else
        vec3 color = diffColor.rgb * vLight + cMatEmissiveColor;
    #endif
    color = ApplyFog(color, vDepthHeight);
    gl_FragColor = clamp(vec4(color, diffColor.a), 0.0, 1.0);
}
