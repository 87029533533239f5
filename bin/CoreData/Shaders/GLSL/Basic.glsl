#version 120
// Unlit geometry for the user interface and debug drawing: vertex colour times the material's diffuse colour.
// DIFFMAP multiplies in the diffuse texture; ALPHAMAP takes only the alpha of that texture (alpha-only font
// textures); ALPHAMASK discards texels whose alpha is below one half; VERTEXCOLOR reads the vertex colour.

uniform mat4 cModel;
uniform mat4 cViewProj;
uniform vec4 cMatDiffColor;
uniform sampler2D sDiffMap;

varying vec2 vTexCoord;
varying vec4 vColor;

#ifdef COMPILEVS
attribute vec4 iPos;
attribute vec4 iColor;
attribute vec2 iTexCoord;
#endif

void VS()
{
    gl_Position = cViewProj * (cModel * iPos);
    gl_ClipVertex = gl_Position;
    #if defined(DIFFMAP) || defined(ALPHAMAP)
        vTexCoord = iTexCoord;
    #else
        vTexCoord = vec2(0.0);
    #endif
    #ifdef VERTEXCOLOR
        vColor = iColor;
    #else
        vColor = vec4(1.0);
    #endif
}

void PS()
{
    vec4 color = vColor * cMatDiffColor;
    #ifdef DIFFMAP
        vec4 texel = texture2D(sDiffMap, vTexCoord);
        #ifdef ALPHAMASK
            if (texel.a < 0.5)
                discard;
        #endif
        color *= texel;
    #endif
    #ifdef ALPHAMAP
        color.a *= texture2D(sDiffMap, vTexCoord).a;
    #endif
    gl_FragColor = color;
}
