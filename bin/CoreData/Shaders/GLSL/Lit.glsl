#version 120
// Lit surfaces: the material's diffuse colour (times the diffuse map with DIFFMAP and the vertex colour with
// VERTEXCOLOR) times the light, plus the emissive colour, then the zone's fog.
// Without PERPIXEL the light is the zone's ambient plus up to four vertex lights (NUMVERTEXLIGHTS), summed
// per vertex. With PERPIXEL one light (DIRLIGHT, SPOTLIGHT or POINTLIGHT) is lit per pixel and added to
// what is below it; AMBIENT makes it the first light of a surface, adding the ambient and emissive colours.
// SHADOW (with LQSHADOW for one sample) darkens it where its shadow map says casters are in the way.
// A directional light on a flat face gives the same colour per vertex and per pixel.
// The light pre-pass and deferred paths use the passes PREPASS (normal and depth into the G-buffer), MATERIAL
// (the surface lit by the light buffer) and DEFERRED (ambient into the viewport, albedo, normal and depth
// into the G-buffer).
#include "Transform.glsl"
#include "Fog.glsl"
#include "GBuffer.glsl"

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

// (colour, specular power).
uniform vec4 cMatSpecColor;
#ifdef PERPIXEL
#include "Lighting.glsl"
#include "Shadow.glsl"
#endif
uniform vec3 cCameraPos;
#ifdef MATERIAL
// Diffuse light in rgb, specular in alpha, summed over the lights of each pixel.
uniform sampler2D sLightBuffer;
uniform vec4 cGBufferInvSize;
#endif
// Pixel stages that light per pixel or fill the G-buffer read these; the vertex stage cannot tell which.
varying vec3 vNormal;
varying vec3 vWorldPos;
// From the surface to the camera: linear in the position, so it interpolates to the same vector a pixel
// stage would work out from the camera position, without reading it per pixel.
varying vec3 vToCamera;
// Per-pixel lights: the material's specular colour times the light's specular intensity, formed once per vertex.
varying vec3 vSpecColor;

varying vec2 vTexCoord;
// The material's diffuse colour times the vertex colour: the product is linear in the vertex colour, so the
// vertex stage forms it and the pixel stage does not read the material colour per pixel.
varying vec4 vColor;
// The ambient and vertex lights.
varying vec3 vLight;
// Normalised view depth, for shadow cascades and the G-buffer.
varying float vDepth;
// The fog terms (see Fog.glsl).
varying vec2 vFog;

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
    vDepth = GetDepth(gl_Position);
    vFog = GetFogTerms(vDepth, worldPos.y);
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
    #ifdef VERTEXCOLOR
        vColor = cMatDiffColor * iColor;
    #else
        vColor = cMatDiffColor;
    #endif

    vec3 light = GetAmbient(worldPos);
    #ifdef NUMVERTEXLIGHTS
        for (int i = 0; i < NUMVERTEXLIGHTS; ++i)
            light += GetVertexLight(i, worldPos, normal);
    #endif
    vLight = light;
    vNormal = normal;
    vWorldPos = worldPos;
    vToCamera = cCameraPos - worldPos;
    #ifdef PERPIXEL
        vSpecColor = cMatSpecColor.rgb * cLightColor.a;
    #endif
}

void PS()
{
    vec4 diffColor = vColor;
    #ifdef DIFFMAP
        vec4 texel = texture2D(sDiffMap, vTexCoord);
        #ifdef ALPHAMASK
            if (texel.a < 0.5)
                discard;
        #endif
        diffColor *= texel;
    #endif
    #if defined(PREPASS)
        gl_FragData[0] = vec4(EncodeNormal(normalize(vNormal)), cMatSpecColor.a / 255.0);
        gl_FragData[1] = vec4(EncodeDepth(vDepth), 1.0);
    #elif defined(DEFERRED)
        vec3 ambient = ApplyFog(diffColor.rgb * vLight + cMatEmissiveColor, vFog);
        float specIntensity = dot(cMatSpecColor.rgb, vec3(0.299, 0.587, 0.114));
        // The light volumes add albedo times light to the fogged ambient; the albedo carries the fog's share,
        // so that the lights fade into the fog as additive lights do in the forward path.
        float fogFactor = GetFogFactor(vFog);
        gl_FragData[0] = vec4(clamp(ambient, 0.0, 1.0), 1.0);
        gl_FragData[1] = vec4(diffColor.rgb, specIntensity) * fogFactor;
        gl_FragData[2] = vec4(EncodeNormal(normalize(vNormal)), cMatSpecColor.a / 255.0);
        gl_FragData[3] = vec4(EncodeDepth(vDepth), 1.0);
    #else
        #if defined(PERPIXEL)
            vec3 normal = normalize(vNormal);
            vec3 lightDir;
            vec3 lightColor = GetLightColor(vWorldPos, normal, lightDir);
            #ifdef SHADOW
                lightColor *= GetShadow(vWorldPos, vDepth);
            #endif
            vec3 light = lightColor * max(dot(normal, lightDir), 0.0);
            #ifdef SPECULAR
                float highlight = GetHighlight(normal, normalize(vToCamera), lightDir, cMatSpecColor.a);
                vec3 specular = vSpecColor * highlight * lightColor;
            #else
                vec3 specular = vec3(0.0);
            #endif
            #ifdef AMBIENT
                vec3 color = diffColor.rgb * (vLight + light) + specular + cMatEmissiveColor;
            #else
                vec3 color = diffColor.rgb * light + specular;
            #endif
        #elif defined(MATERIAL)
            vec4 lightInput = texture2D(sLightBuffer, gl_FragCoord.xy * cGBufferInvSize.xy);
            vec3 color = diffColor.rgb * (vLight + lightInput.rgb) + cMatSpecColor.rgb * lightInput.a + cMatEmissiveColor;
        #else
            vec3 color = diffColor.rgb * vLight + cMatEmissiveColor;
        #endif
        color = ApplyFog(color, vFog);
        gl_FragColor = clamp(vec4(color, diffColor.a), 0.0, 1.0);
    #endif
}
