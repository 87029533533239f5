#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>

#include <GL/glew.h>

namespace Morvek
{

ShaderVariation::ShaderVariation(Shader* owner, ShaderType type) :
    GPUObject(owner ? owner->GetSubsystem<Graphics>() : nullptr),
    owner_(owner),
    type_(type)
{
    RegisterWithGraphics();
}

ShaderVariation::~ShaderVariation()
{
    UnregisterFromGraphics();
    Release();
    // Also while the context is gone, when Release had nothing to delete: never leave a dangling active stage.
    if (Graphics* graphics = GetGraphics())
    {
        if (graphics->GetVertexShader() == this || graphics->GetPixelShader() == this)
            graphics->SetShaders(nullptr, nullptr);
    }
}

void ShaderVariation::OnDeviceLost()
{
    GPUObject::OnDeviceLost();
    compilerOutput_.Clear();
    if (Graphics* graphics = GetGraphics())
        graphics->CleanupShaderPrograms();
}

void ShaderVariation::Release()
{
    if (object_)
    {
        Graphics* graphics = GetGraphics();
        if (graphics && !graphics->IsDeviceLost())
        {
            if (graphics->GetVertexShader() == this || graphics->GetPixelShader() == this)
                graphics->SetShaders(nullptr, nullptr);
            glDeleteShader(object_);
        }
        object_ = 0;
        if (graphics)
            graphics->CleanupShaderPrograms();
    }
    compilerOutput_.Clear();
}

bool ShaderVariation::Create()
{
    Release();

    Shader* owner = owner_.Get();
    if (!owner)
    {
        compilerOutput_ = "Owner shader has expired";
        ReportCompileFailure();
        return false;
    }
    // Without a context there is nothing to compile with; the next activation tries again.
    Graphics* graphics = GetGraphics();
    if (!graphics || graphics->IsDeviceLost())
        return false;

    object_ = glCreateShader(type_ == VS ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!object_)
    {
        compilerOutput_ = "Could not create shader object";
        ReportCompileFailure();
        return false;
    }

    // GLSL wants the version line first: it goes above the stage and define lines.
    const String& source = owner->GetSourceCode(type_);
    String code;
    code.Reserve(source.Length() + 64 + 2 * defines_.Length());
    unsigned rest = 0;
    const unsigned hash = source.Find('#');
    if (hash != NPOS && source.Substring(hash + 1, 7) == "version")
    {
        rest = hash + 9;
        while (rest < source.Length() && source[rest] >= '0' && source[rest] <= '9')
            ++rest;
        if (rest > source.Length())
            rest = source.Length();
        code.Append(source.CString() + hash, rest - hash);
        code += '\n';
    }
    code += type_ == VS ? "#define COMPILEVS\n" : "#define COMPILEPS\n";
    for (const String& define : defines_.Split(' '))
    {
        code += "#define ";
        code += define.Replaced('=', ' ');
        code += " \n";
    }
    code.Append(source.CString() + rest, source.Length() - rest);

    const char* text = code.CString();
    glShaderSource(object_, 1, &text, nullptr);
    glCompileShader(object_);

    GLint compiled = GL_FALSE;
    glGetShaderiv(object_, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        compilerOutput_ = GetGLInfoLog(object_, false);
        // An empty output would mean "not tried yet": a failure always leaves a reason.
        if (compilerOutput_.Empty())
            compilerOutput_ = "Compile failed without a log";
        glDeleteShader(object_);
        object_ = 0;
        ReportCompileFailure();
        return false;
    }

    compilerOutput_.Clear();
    return true;
}

Shader* ShaderVariation::GetOwner() const { return owner_.Get(); }

String ShaderVariation::GetFileName() const
{
    Shader* owner = owner_.Get();
    return owner ? owner->GetName() : name_;
}

String ShaderVariation::GetStageDescription() const
{
    String text = type_ == VS ? "vertex stage" : "pixel stage";
    text += defines_.Empty() ? String(" without defines") : " with defines '" + defines_ + "'";
    return text;
}

void ShaderVariation::ReportCompileFailure() const
{
    // Reported here, once: a failed variation keeps its output and is not compiled again until that is cleared.
    ReportFailure("Shader", GetFileName(), GetStageDescription() + " does not compile:\n" + compilerOutput_.Trimmed());
}

String GetGLInfoLog(unsigned object, bool program)
{
    GLint length = 0;
    (program ? glGetProgramiv : glGetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return String();
    String log;
    log.Resize((unsigned)length);
    GLsizei written = 0;
    (program ? glGetProgramInfoLog : glGetShaderInfoLog)(object, length, &written, &log[0]);
    log.Resize(written > 0 ? (unsigned)written : 0);
    return log;
}

}
