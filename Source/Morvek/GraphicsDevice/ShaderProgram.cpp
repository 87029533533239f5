/*
 * Links one vertex and one pixel variation into a GL program and reads back its uniforms. Uniforms
 * named with 'c' become parameters, keyed by the hash of the name after that letter; uniforms
 * named with 's' are samplers, bound once to a texture unit. Release and OnDeviceLost both unbind
 * the program when it is the device's current one. A failed link keeps the linker log and reports
 * it.
 */
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>

#include <GL/glew.h>

namespace Morvek
{

namespace
{

// Longest uniform name read back; longer names are cut and then simply not found.
const GLsizei MAX_UNIFORM_NAME_LENGTH = 256;

}

ShaderProgram::ShaderProgram(Graphics* graphics, ShaderVariation* vertexShader, ShaderVariation* pixelShader) :
    GPUObject(graphics),
    vertexShader_(vertexShader),
    pixelShader_(pixelShader)
{
    RegisterWithGraphics();
}

ShaderProgram::~ShaderProgram()
{
    UnregisterFromGraphics();
    Release();
}

void ShaderProgram::OnDeviceLost()
{
    GPUObject::OnDeviceLost();
    Graphics* graphics = GetGraphics();
    // The device must not keep a current program whose GL object the lost device has taken away.
    if (graphics && graphics->GetShaderProgram() == this)
        graphics->SetShaders(nullptr, nullptr);
    linkerOutput_.Clear();
}

void ShaderProgram::Release()
{
    Graphics* graphics = GetGraphics();
    if (!graphics)
        return;

    // While the device is lost the GL name is not deleted, but it is still forgotten.
    if (object_ && !graphics->IsDeviceLost())
    {
        if (graphics->GetShaderProgram() == this)
            graphics->SetShaders(nullptr, nullptr);
        glDeleteProgram(object_);
    }
    object_ = 0;
    linkerOutput_.Clear();
    shaderParameters_.Clear();
    for (bool& used : useTextureUnit_)
        used = false;
}

bool ShaderProgram::Link()
{
    // Relinking starts with an empty parameter map and unit table, so nothing from an earlier link
    // survives.
    Release();

    ShaderVariation* vertexShader = vertexShader_.Get();
    ShaderVariation* pixelShader = pixelShader_.Get();
    // Both variations must already be compiled, meaning they have nonzero GL names. Otherwise the
    // link fails without a report.
    if (!vertexShader || !pixelShader || !vertexShader->GetGPUObjectName() || !pixelShader->GetGPUObjectName())
        return false;
    Graphics* graphics = GetGraphics();
    if (!graphics || graphics->IsDeviceLost())
        return false;

    object_ = glCreateProgram();
    if (!object_)
    {
        linkerOutput_ = "Could not create shader program";
        ReportLinkFailure();
        return false;
    }

    // Fixed locations: vertex buffers bind their elements without asking the program.
    for (const VertexElementInfo& element : VERTEX_ELEMENTS)
        glBindAttribLocation(object_, element.location_, element.name_);
    glAttachShader(object_, vertexShader->GetGPUObjectName());
    glAttachShader(object_, pixelShader->GetGPUObjectName());
    glLinkProgram(object_);

    GLint linked = GL_FALSE;
    glGetProgramiv(object_, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        linkerOutput_ = GetGLInfoLog(object_, true);
        if (linkerOutput_.Empty())
            linkerOutput_ = "Link failed without a log";
        // A nonzero object_ therefore always means a linked program.
        glDeleteProgram(object_);
        object_ = 0;
        ReportLinkFailure();
        return false;
    }
    linkerOutput_.Clear();

    // Sampler units are set once here, which needs the program in use; the caller relies on it staying so.
    glUseProgram(object_);

    GLint uniformCount = 0;
    glGetProgramiv(object_, GL_ACTIVE_UNIFORMS, &uniformCount);
    char nameBuffer[MAX_UNIFORM_NAME_LENGTH];
    for (GLint i = 0; i < uniformCount; ++i)
    {
        GLsizei nameLength = 0;
        GLint elementCount = 0;
        GLenum type = 0;
        glGetActiveUniform(object_, (GLuint)i, MAX_UNIFORM_NAME_LENGTH, &nameLength, &elementCount, &type, nameBuffer);
        if (nameLength <= 0)
            continue;
        String name(nameBuffer, (unsigned)nameLength);
        // GL gives -1 for uniforms it cannot set directly, such as block members or names
        // beginning with "gl_". Those are skipped.
        const GLint location = glGetUniformLocation(object_, name.CString());
        if (location < 0)
            continue;

        // An array is listed once, by its first element; GL may list later elements on their own too.
        const unsigned bracket = name.Find('[');
        // For example, "cLights[0]" becomes "cLights", while "cLights[1]" is dropped.
        if (bracket != NPOS)
        {
            if (name.Find("[0]", bracket) == NPOS)
                continue;
            name.Resize(bracket);
        }

        if (name[0] == 'c')
        {
            // For example, "cLightPos" is stored under the hash of "LightPos". type_ holds the GL
            // type that glGetActiveUniform reported.
            ShaderParameter& parameter = shaderParameters_[StringHash(name.CString() + 1)];
            parameter.location_ = location;
            parameter.type_ = type;
        }
        else if (name[0] == 's')
        {
            // For example, "sDiffMap" asks the device for the unit named "DiffMap".
            unsigned unit = graphics->GetTextureUnit(name.Substring(1));
            if (unit >= MAX_TEXTURE_UNITS)
            {
                // Not a named unit: the first digit of the name picks it.
                unit = MAX_TEXTURE_UNITS;
                for (unsigned j = 1; j < name.Length(); ++j)
                {
                    if (name[j] >= '0' && name[j] <= '9')
                    {
                        // Only one digit is read, so "sTex12" gets unit 1. A name with no digit,
                        // or whose digit is not below MAX_TEXTURE_UNITS, gets no unit.
                        unit = (unsigned)(name[j] - '0');
                        break;
                    }
                }
                if (unit >= MAX_TEXTURE_UNITS)
                    continue;
            }
            useTextureUnit_[unit] = true;
            const GLint value = (GLint)unit;
            // This call needs the program in use, which the glUseProgram call above ensures.
            glUniform1iv(location, 1, &value);
        }
    }
    return true;
}

void ShaderProgram::ReportLinkFailure() const
{
    // The device keeps a program that failed to link and does not link the pair again: one report per failure.
    const ShaderVariation* vertexShader = vertexShader_.Get();
    const ShaderVariation* pixelShader = pixelShader_.Get();
    if (!vertexShader || !pixelShader)
        return;
    String name = vertexShader->GetFileName();
    // A pair from one file is named once. A pair from two files names both.
    if (pixelShader->GetFileName() != name)
        name += "' + '" + pixelShader->GetFileName();
    ReportFailure("Shader program", name,
        vertexShader->GetStageDescription() + " and " + pixelShader->GetStageDescription() + " do not link:\n" +
            linkerOutput_.Trimmed());
}

ShaderVariation* ShaderProgram::GetVertexShader() const { return vertexShader_.Get(); }

ShaderVariation* ShaderProgram::GetPixelShader() const { return pixelShader_.Get(); }

const ShaderParameter* ShaderProgram::GetParameter(StringHash param) const
{
    auto it = shaderParameters_.Find(param);
    // Gives null for a parameter the linked program lacks, and for every parameter when the
    // program is not linked.
    return it != shaderParameters_.End() ? &it->second_ : nullptr;
}

}
