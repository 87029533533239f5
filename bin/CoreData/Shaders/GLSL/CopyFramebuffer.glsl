#version 120
// Copies a rectangle of the texture on the diffuse unit onto a screen quad, pixel for pixel.
uniform mat4 cModel;
uniform mat4 cViewProj;
// (left / W + hw, 1 - (top / H + hh), hw, hh): the source rectangle's centre and half size in texture space.
uniform vec4 cGBufferOffsets;
uniform sampler2D sDiffMap;

varying vec2 vScreenPos;

#ifdef COMPILEVS
attribute vec4 iPos;
#endif

void VS()
{
    gl_Position = cViewProj * (cModel * iPos);
    vec2 clipPos = gl_Position.xy / gl_Position.w;
    vScreenPos = clipPos * cGBufferOffsets.zw + cGBufferOffsets.xy;
}

void PS()
{
    gl_FragColor = texture2D(sDiffMap, vScreenPos);
}
