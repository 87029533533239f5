/*
 * Defines the table that gives each vertex element its byte size, component count, OpenGL
 * component type, normalisation, attribute location and shader attribute name, indexed by
 * VertexElement.
 */
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

#include <GL/glew.h>

namespace Morvek
{

// Rows follow VertexElement order but locations do not: the cube coordinates take 8 and 9 and the
// instance matrix rows 10 to 12, matching FIRST_INSTANCE_LOCATION.
const VertexElementInfo VERTEX_ELEMENTS[MAX_VERTEX_ELEMENTS] = {
    {12, 3, GL_FLOAT, false, 0, "iPos"},
    {12, 3, GL_FLOAT, false, 1, "iNormal"},
    {4, 4, GL_UNSIGNED_BYTE, true, 2, "iColor"},
    {8, 2, GL_FLOAT, false, 3, "iTexCoord"},
    {8, 2, GL_FLOAT, false, 4, "iTexCoord2"},
    {12, 3, GL_FLOAT, false, 8, "iCubeTexCoord"},
    {12, 3, GL_FLOAT, false, 9, "iCubeTexCoord2"},
    {16, 4, GL_FLOAT, false, 5, "iTangent"},
    {16, 4, GL_FLOAT, false, 6, "iBlendWeights"},
    {4, 4, GL_UNSIGNED_BYTE, false, 7, "iBlendIndices"},
    {16, 4, GL_FLOAT, false, 10, "iInstanceMatrix1"},
    {16, 4, GL_FLOAT, false, 11, "iInstanceMatrix2"},
    {16, 4, GL_FLOAT, false, 12, "iInstanceMatrix3"},
};

}
