#version 120
// Surfaces lit by the zone's ambient light and up to four vertex lights (NUMVERTEXLIGHTS): the material's
// diffuse colour (times the diffuse map with DIFFMAP and the vertex colour with VERTEXCOLOR) times the light,
// plus the emissive colour, then the zone's fog. Lights are summed per vertex; on a flat face a directional
// light gives every pixel the same N.L, as per-pixel lighting would.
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

varying vec2 vTexCoord;
varying vec4 vColor;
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
    vec3 color = diffColor.rgb * vLight + cMatEmissiveColor;
    color = ApplyFog(color, vDepthHeight);
    gl_FragColor = clamp(vec4(color, diffColor.a), 0.0, 1.0);
}
