// Where a vertex lands: the world position and normal of the geometry kinds the renderer draws (static,
// SKINNED, INSTANCED, BILLBOARD), the clip position and the normalised view depth fog works with.
#ifndef TRANSFORM_GLSL
#define TRANSFORM_GLSL

uniform mat4 cModel;
uniform mat4 cViewProj;
// Perspective (0, 0, 0, 1 / far); orthographic (1, 0, 0.5, 0.5).
uniform vec4 cDepthMode;

#ifdef SKINNED
// Three rows of each bone's world transform. MAXBONES is the engine's skin matrix count, defined for every stage.
uniform vec4 cSkinMatrices[MAXBONES * 3];
#endif

#ifdef BILLBOARD
uniform mat3 cBillboardRot;
#endif

#ifdef COMPILEVS
attribute vec4 iPos;
#ifdef SKINNED
attribute vec4 iBlendWeights;
attribute vec4 iBlendIndices;
#endif
#ifdef INSTANCED
attribute vec4 iInstanceMatrix1;
attribute vec4 iInstanceMatrix2;
attribute vec4 iInstanceMatrix3;
#endif
#ifdef BILLBOARD
// The corner's offset from the billboard's centre.
attribute vec2 iTexCoord2;
#endif

#if defined(SKINNED) || defined(INSTANCED)
// Skin and instance transforms arrive as rows: the matrix built from them as columns is the transpose of the
// world transform, so it is applied as vector * matrix.
mat4 GetWorldRows()
{
#ifdef SKINNED
    ivec4 bone = ivec4(iBlendIndices) * 3;
    vec4 row0 = cSkinMatrices[bone.x] * iBlendWeights.x + cSkinMatrices[bone.y] * iBlendWeights.y +
        cSkinMatrices[bone.z] * iBlendWeights.z + cSkinMatrices[bone.w] * iBlendWeights.w;
    vec4 row1 = cSkinMatrices[bone.x + 1] * iBlendWeights.x + cSkinMatrices[bone.y + 1] * iBlendWeights.y +
        cSkinMatrices[bone.z + 1] * iBlendWeights.z + cSkinMatrices[bone.w + 1] * iBlendWeights.w;
    vec4 row2 = cSkinMatrices[bone.x + 2] * iBlendWeights.x + cSkinMatrices[bone.y + 2] * iBlendWeights.y +
        cSkinMatrices[bone.z + 2] * iBlendWeights.z + cSkinMatrices[bone.w + 2] * iBlendWeights.w;
    return mat4(row0, row1, row2, vec4(0.0, 0.0, 0.0, 1.0));
#else
    return mat4(iInstanceMatrix1, iInstanceMatrix2, iInstanceMatrix3, vec4(0.0, 0.0, 0.0, 1.0));
#endif
}
#endif

vec3 GetWorldPos()
{
#if defined(SKINNED) || defined(INSTANCED)
    return (iPos * GetWorldRows()).xyz;
#elif defined(BILLBOARD)
    return (cModel * iPos).xyz + cBillboardRot * vec3(iTexCoord2, 0.0);
#else
    return (cModel * iPos).xyz;
#endif
}

// A billboard faces the camera; other geometry turns its normal with its world transform.
vec3 GetWorldNormal(vec3 normal)
{
#if defined(SKINNED) || defined(INSTANCED)
    return normalize(normal * mat3(GetWorldRows()));
#elif defined(BILLBOARD)
    return normalize(cBillboardRot * vec3(0.0, 0.0, -1.0));
#else
    return normalize(mat3(cModel) * normal);
#endif
}

vec4 GetClipPos(vec3 worldPos)
{
    return cViewProj * vec4(worldPos, 1.0);
}

// View depth divided by the far clip distance: clip w over far for perspective cameras, the clip z taken
// back to 0..1 for orthographic ones.
float GetDepth(vec4 clipPos)
{
    return mix(clipPos.w * cDepthMode.w, clipPos.z * cDepthMode.z + cDepthMode.w, cDepthMode.x);
}
#endif

#endif
