#version 120
// Text in the scene: the vertex colour times the material's diffuse colour, with the glyph coverage from the font
// page's alpha. SIGNED_DISTANCE_FIELD reads the page as distances to the glyph edge (one half on the edge) and
// draws a sharp edge at any scale; with it, TEXT_EFFECT_SHADOW puts a shadow in cShadowColor under the glyph,
// offset by cShadowOffset in texture coordinates, and TEXT_EFFECT_STROKE an outline in cStrokeColor around it.
#include "Transform.glsl"

uniform vec4 cMatDiffColor;
uniform vec2 cShadowOffset;
uniform vec4 cShadowColor;
uniform vec4 cStrokeColor;
uniform sampler2D sDiffMap;

varying vec2 vTexCoord;
varying vec4 vColor;

#ifdef COMPILEVS
attribute vec4 iColor;
attribute vec2 iTexCoord;
#endif

#if defined(SIGNED_DISTANCE_FIELD) && defined(COMPILEPS)
// Coverage of a distance against an edge, smoothed over about one pixel of the screen.
float EdgeCoverage(float dist, float edge)
{
    float width = max(fwidth(dist) * 0.75, 0.001);
    return smoothstep(edge - width, edge + width, dist);
}
#endif

void VS()
{
    vec3 worldPos = GetWorldPos();
    gl_Position = GetClipPos(worldPos);
    gl_ClipVertex = gl_Position;
    vTexCoord = iTexCoord;
    vColor = iColor;
}

void PS()
{
    vec4 color = vColor * cMatDiffColor;
    #ifdef SIGNED_DISTANCE_FIELD
        float dist = texture2D(sDiffMap, vTexCoord).a;
        float glyph = EdgeCoverage(dist, 0.5);
        #if defined(TEXT_EFFECT_STROKE)
            // The outline fills from a little outside the edge inwards; the glyph is drawn over it.
            float outline = EdgeCoverage(dist, 0.35);
            vec4 result = mix(vec4(cStrokeColor.rgb, cStrokeColor.a * outline), color, glyph);
            result.a = max(color.a * glyph, cStrokeColor.a * outline);
            gl_FragColor = result;
        #elif defined(TEXT_EFFECT_SHADOW)
            float shadow = EdgeCoverage(texture2D(sDiffMap, vTexCoord - cShadowOffset).a, 0.5);
            vec4 result = mix(vec4(cShadowColor.rgb, cShadowColor.a * shadow), color, glyph);
            result.a = max(color.a * glyph, cShadowColor.a * shadow);
            gl_FragColor = result;
        #else
            gl_FragColor = vec4(color.rgb, color.a * glyph);
        #endif
    #else
        gl_FragColor = vec4(color.rgb, color.a * texture2D(sDiffMap, vTexCoord).a);
    #endif
}
