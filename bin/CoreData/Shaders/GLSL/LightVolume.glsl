#version 120
// Light volumes of the deferred paths: each pixel a light's volume covers rebuilds its position from the
// G-buffer's depth and lights it. By default the lit albedo and highlight are added to the viewport; with
// PREPASS the diffuse light (rgb) and the highlight (alpha) are added to the light buffer instead. SHADOW
// (LQSHADOW) darkens the light where its shadow map holds casters, as for forward lights.
// Positions are relative to the camera, as the light's own parameters are for light volumes.
#include "GBuffer.glsl"
#include "Lighting.glsl"
#include "Shadow.glsl"

uniform mat4 cModel;
uniform mat4 cViewProj;
uniform vec3 cCameraPos;
uniform mat3 cCameraRot;
// Clip space to the view's rectangle in the buffers: (centre x, centre y, half width, half height) as shares.
uniform vec4 cGBufferOffsets;
uniform float cFarClipPS;
uniform sampler2D sAlbedoBuffer;
uniform sampler2D sNormalBuffer;
uniform sampler2D sDepthBuffer;

// The volume's point relative to the camera, its view depth and the camera's forward direction: the surface
// behind the point lies along the same ray, at the depth the G-buffer holds.
varying vec3 vRelativePos;
varying float vViewDepth;
varying vec3 vForward;
// Where the point falls in the buffers, before the division by w.
varying vec3 vScreenPos;

#ifdef COMPILEVS
attribute vec4 iPos;
#endif

void VS()
{
    vec3 worldPos = (cModel * iPos).xyz;
    gl_Position = cViewProj * vec4(worldPos, 1.0);
    gl_ClipVertex = gl_Position;
    vScreenPos = vec3(gl_Position.xy * cGBufferOffsets.zw + cGBufferOffsets.xy * gl_Position.w, gl_Position.w);
    vForward = cCameraRot * vec3(0.0, 0.0, 1.0);
    vRelativePos = worldPos - cCameraPos;
    vViewDepth = dot(vRelativePos, vForward);
}

void PS()
{
    vec2 uv = vScreenPos.xy / vScreenPos.z;
    // A share of the far clip, as forward shading picks shadow cascades by.
    float depthShare = DecodeDepth(texture2D(sDepthBuffer, uv).rgb);
    float depth = depthShare * cFarClipPS;
    #ifdef ORTHO
        vec3 pos = vRelativePos + vForward * (depth - vViewDepth);
    #else
        vec3 pos = vRelativePos * (depth / vViewDepth);
    #endif
    vec4 normalInput = texture2D(sNormalBuffer, uv);
    vec3 normal = DecodeNormal(normalInput);

    vec3 lightDir;
    vec3 lightColor = GetLightColor(pos, normal, lightDir);
    #ifdef SHADOW
        lightColor *= GetShadow(pos, depthShare);
    #endif
    float diffuse = max(dot(normal, lightDir), 0.0);
    #ifdef SPECULAR
        float highlight = GetHighlight(normal, normalize(-pos), lightDir, normalInput.a * 255.0) * cLightColor.a;
    #else
        float highlight = 0.0;
    #endif

    #ifdef PREPASS
        float brightness = dot(lightColor, vec3(0.299, 0.587, 0.114));
        gl_FragColor = vec4(lightColor * diffuse, brightness * highlight);
    #else
        vec4 albedo = texture2D(sAlbedoBuffer, uv);
        gl_FragColor = vec4(albedo.rgb * lightColor * diffuse + albedo.a * highlight * lightColor, 0.0);
    #endif
}
