#version 120
// Surfaces untouched by lights: the material's diffuse colour, times the diffuse map with DIFFMAP and the
// vertex colour with VERTEXCOLOR, then the zone's fog.
#include "Transform.glsl"
#include "Fog.glsl"

uniform vec4 cMatDiffColor;
uniform vec4 cUOffset;
uniform vec4 cVOffset;
uniform sampler2D sDiffMap;

varying vec2 vTexCoord;
// The material's diffuse colour times the vertex colour: the product is linear in the vertex colour, so the
// vertex stage forms it and the pixel stage does not read the material colour per pixel.
varying vec4 vColor;
// The fog terms (see Fog.glsl).
varying vec2 vFog;

#ifdef COMPILEVS
attribute vec2 iTexCoord;
#ifdef VERTEXCOLOR
attribute vec4 iColor;
#endif
#endif

void VS()
{
    vec3 worldPos = GetWorldPos();
    gl_Position = GetClipPos(worldPos);
    gl_ClipVertex = gl_Position;
    vFog = GetFogTerms(GetDepth(gl_Position), worldPos.y);
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
    #ifdef VERTEXCOLOR
        vColor = cMatDiffColor * iColor;
    #else
        vColor = cMatDiffColor;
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
    vec3 color = ApplyFog(diffColor.rgb, vFog);
    gl_FragColor = clamp(vec4(color, diffColor.a), 0.0, 1.0);
}
