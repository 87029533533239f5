#version 120
// Shadow casters drawn into a shadow map: only depth counts, colour writes are off. Alpha-masked materials
// (ALPHAMASK with DIFFMAP) leave their holes out of the shadow too.
#include "Transform.glsl"

uniform vec4 cUOffset;
uniform vec4 cVOffset;
uniform sampler2D sDiffMap;
varying vec2 vTexCoord;

#ifdef COMPILEVS
attribute vec2 iTexCoord;
#endif

void VS()
{
    vec3 worldPos = GetWorldPos();
    gl_Position = GetClipPos(worldPos);
    gl_ClipVertex = gl_Position;
    vTexCoord = vec2(dot(iTexCoord, cUOffset.xy) + cUOffset.w, dot(iTexCoord, cVOffset.xy) + cVOffset.w);
}

void PS()
{
    #if defined(ALPHAMASK) && defined(DIFFMAP)
        if (texture2D(sDiffMap, vTexCoord).a < 0.5)
            discard;
    #endif
    gl_FragColor = vec4(1.0);
}
