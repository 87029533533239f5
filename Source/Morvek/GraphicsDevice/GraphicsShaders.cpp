// Graphics: shaders, their programs and parameters, and the sources that spare uploading a group again.
#include <Morvek/GraphicsDevice/Graphics.h>

#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/ResourceCache.h>

#include <GL/glew.h>

namespace Morvek
{

namespace
{

/// Most matrices one float-array upload fills in a mat3 or mat4 array uniform: the rest of the floats are left out.
constexpr unsigned MAX_UPLOADED_MATRICES = 8;
// Floats in one 3x3 and one 4x4 matrix. With the limit above, one mat3 upload takes at most 8 * 9
// = 72 floats and one mat4 upload at most 8 * 16 = 128.
constexpr unsigned MATRIX3_FLOATS = 9;
constexpr unsigned MATRIX4_FLOATS = 16;

}

// Returns true and records source when the group has no known source or a different one. A second
// call with the same pointer then returns false until a Clear method forgets it. A source equal to
// UNKNOWN_PARAMETER_SOURCE always returns true.
bool Graphics::NeedParameterUpdate(ShaderParameterGroup group, const void* source)
{
    if (shaderParameterSources_[group] == UNKNOWN_PARAMETER_SOURCE || shaderParameterSources_[group] != source)
    {
        shaderParameterSources_[group] = source;
        return true;
    }
    return false;
}

// Forgets every group, so the next NeedParameterUpdate for each group returns true.
void Graphics::ClearParameterSources()
{
    for (const void*& source : shaderParameterSources_)
        source = UNKNOWN_PARAMETER_SOURCE;
}

// Forgets only the camera and object-transform groups; the other groups keep their recorded
// sources.
void Graphics::ClearTransformSources()
{
    shaderParameterSources_[SP_CAMERA] = UNKNOWN_PARAMETER_SOURCE;
    shaderParameterSources_[SP_OBJECTTRANSFORM] = UNKNOWN_PARAMETER_SOURCE;
}

// Setting the current pair again returns before anything is cleared, so recorded parameter sources
// survive.
void Graphics::SetShaders(ShaderVariation* vs, ShaderVariation* ps)
{
    if (vs == vertexShader_ && ps == pixelShader_)
        return;
    // Uniform values belong to a program, so any switch needs every group uploaded again. This
    // happens even when the switch ends with no program.
    ClearParameterSources();

    // A variation whose compile failed keeps its output and is not tried again until that is cleared.
    if (vs && !vs->GetGPUObjectName() && (!vs->GetCompilerOutput().Empty() || !vs->Create()))
        vs = nullptr;
    // If either variation fails, both are treated as missing and the else branch below unbinds
    // everything.
    if (ps && !ps->GetGPUObjectName() && (!ps->GetCompilerOutput().Empty() || !ps->Create()))
        ps = nullptr;

    if (vs && ps)
    {
        vertexShader_ = vs;
        pixelShader_ = ps;
        // Programs are cached by the pair of variation pointers, so the same shaders with other
        // defines form another pair.
        const Pair<ShaderVariation*, ShaderVariation*> key(vs, ps);
        auto it = shaderPrograms_.Find(key);
        if (it == shaderPrograms_.End())
        {
            // Cached also when the link fails, so that the pair is not linked again.
            SharedPtr<ShaderProgram> program(new ShaderProgram(this, vs, ps));
            shaderPrograms_.Insert(key, program);
            if (program->Link())
                shaderProgram_ = program;
            else
            {
                glUseProgram(0);
                shaderProgram_ = nullptr;
            }
        }
        else if (it->second_->GetGPUObjectName())
        {
            // A cached program that linked has a GPU object and is made current here.
            glUseProgram(it->second_->GetGPUObjectName());
            shaderProgram_ = it->second_;
        }
        else
        {
            // A cached program without a GPU object is a failed link: nothing is bound, and
            // HasShaderParameter and SetShaderParameter do nothing until the pair changes.
            glUseProgram(0);
            shaderProgram_ = nullptr;
        }
    }
    else
    {
        // glUseProgram needs a live context, but the cached pointers are cleared either way.
        if (impl_->context_)
            glUseProgram(0);
        vertexShader_ = nullptr;
        pixelShader_ = nullptr;
        shaderProgram_ = nullptr;
    }

    // The precache receives the pair actually kept. That is both null when either variation
    // failed, and the requested pair when only the link failed.
    if (shaderPrecache_)
        shaderPrecache_->StoreShaders(vertexShader_, pixelShader_);
}

void Graphics::BeginDumpShaders(const String& fileName)
{
    // The running recording writes its file before the new one reads it, so a second recording into the same
    // file keeps the first one's pairs.
    shaderPrecache_.Reset();
    shaderPrecache_ = new ShaderPrecache(context_, fileName);
}

// Dropping the precache ends the recording, and SetShaders stores nothing afterwards.
void Graphics::EndDumpShaders() { shaderPrecache_.Reset(); }

void Graphics::PrecacheShaders(Deserializer& source) { ShaderPrecache::LoadShaders(this, source); }

// Erases cached programs whose vertex or pixel variation is gone or has lost its GPU object, so
// such a pair is linked again the next time it is set.
void Graphics::CleanupShaderPrograms()
{
    // Release empties the whole cache itself.
    if (releasingGPUObjects_)
        return;
    // Erase returns the next entry, so the iterator advances only when an entry is kept.
    for (auto it = shaderPrograms_.Begin(); it != shaderPrograms_.End();)
    {
        ShaderVariation* vs = it->second_->GetVertexShader();
        ShaderVariation* ps = it->second_->GetPixelShader();
        if (!vs || !ps || !vs->GetGPUObjectName() || !ps->GetGPUObjectName())
            it = shaderPrograms_.Erase(it);
        else
            ++it;
    }
}

// Caches one shader by name. A repeated name reuses lastShader_; a new name loads through the
// ResourceCache; a repeated name whose load failed returns null until its file exists.
ShaderVariation* Graphics::GetShader(ShaderType type, const String& name, const String& defines)
{
    if (name != lastShaderName_ || !lastShader_)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        const String fileName = shaderPath_ + name + shaderExtension_;
        // The same name failed last time: ask the cache again (with its failure event) only once the file exists.
        if (name == lastShaderName_ && (!cache || !cache->Exists(fileName)))
            return nullptr;
        {
            // The guard lives only for the GetResource call, so the report below is outside it.
            CallerReportsResourceFailures reportedBelow;
            lastShader_ = cache ? cache->GetResource<Shader>(fileName) : nullptr;
        }
        // The name is recorded even when loading failed, so the next call with it takes the
        // existence check above.
        lastShaderName_ = name;
        // A file that is there but does not load has said why itself.
        if (!lastShader_ && cache && !cache->Exists(fileName))
            ReportFailure("Shader", fileName, "was not found " + cache->DescribeSearchedPlaces());
    }
    // The variation is picked from the cached shader by type and defines, so two calls with
    // different defines share one file load.
    return lastShader_ ? lastShader_->GetVariation(type, defines) : nullptr;
}

ShaderVariation* Graphics::GetShader(ShaderType type, const char* name, const char* defines)
{
    // A null name or null defines is passed on as an empty string.
    return GetShader(type, String(name ? name : ""), String(defines ? defines : ""));
}

bool Graphics::HasShaderParameter(StringHash param) const
{
    return shaderProgram_ && shaderProgram_->HasParameter(param);
}

// Both queries are false while no program is current, including after a failed link.
bool Graphics::HasTextureUnit(TextureUnit unit) const { return shaderProgram_ && shaderProgram_->HasTextureUnit(unit); }

void Graphics::SetShaderParameter(StringHash param, float value)
{
    // Sent whatever the uniform's type; a vector or matrix uniform raises an OpenGL error that later checks
    // drain first (ClearGLErrors).
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniform1fv(info->location_, 1, &value);
}

// count is a number of floats. For example, 7 floats to a vec3 uniform send 7 / 3 = 2 vectors, and
// 200 floats to a mat4 send Min(200, 128) / 16 = 8 matrices. Integer and sampler uniforms fall to
// default and get nothing.
void Graphics::SetShaderParameter(StringHash param, const float* data, unsigned count)
{
    const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr;
    if (!info)
        return;
    // The engine's matrices are row-major: OpenGL transposes them on upload.
    switch (info->type_)
    {
    case GL_FLOAT:
        glUniform1fv(info->location_, (GLsizei)count, data);
        break;
    case GL_FLOAT_VEC2:
        glUniform2fv(info->location_, (GLsizei)(count / 2), data);
        break;
    case GL_FLOAT_VEC3:
        glUniform3fv(info->location_, (GLsizei)(count / 3), data);
        break;
    case GL_FLOAT_VEC4:
        glUniform4fv(info->location_, (GLsizei)(count / 4), data);
        break;
    case GL_FLOAT_MAT3:
        glUniformMatrix3fv(info->location_,
            (GLsizei)(Min(count, MAX_UPLOADED_MATRICES * MATRIX3_FLOATS) / MATRIX3_FLOATS), GL_TRUE, data);
        break;
    case GL_FLOAT_MAT4:
        glUniformMatrix4fv(info->location_,
            (GLsizei)(Min(count, MAX_UPLOADED_MATRICES * MATRIX4_FLOATS) / MATRIX4_FLOATS), GL_TRUE, data);
        break;
    default:
        break;
    }
}

namespace
{

/// Upload the first components of a vector to a uniform with as many components or fewer; skip wider ones.
void UploadVector(const ShaderParameter& info, const float* data, unsigned components)
{
    // A float uniform takes the first component of any vector. For example, a Vector2 sent to a
    // vec3 uniform is skipped.
    switch (info.type_)
    {
    case GL_FLOAT:
        glUniform1fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC2:
        if (components >= 2)
            glUniform2fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC3:
        if (components >= 3)
            glUniform3fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC4:
        if (components >= 4)
            glUniform4fv(info.location_, 1, data);
        break;
    default:
        break;
    }
}

}

void Graphics::SetShaderParameter(StringHash param, const Vector2& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 2);
}

void Graphics::SetShaderParameter(StringHash param, const Vector3& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 3);
}

void Graphics::SetShaderParameter(StringHash param, const Vector4& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 4);
}

// Color takes the float-array path with 4 floats, so a vec3 uniform gets 4 / 3 = 1 vector made of
// r, g and b.
void Graphics::SetShaderParameter(StringHash param, const Color& color) { SetShaderParameter(param, color.Data(), 4); }

void Graphics::SetShaderParameter(StringHash param, const Matrix3& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniformMatrix3fv(info->location_, 1, GL_TRUE, matrix.Data());
}

void Graphics::SetShaderParameter(StringHash param, const Matrix3x4& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
    {
        // A 3x4 matrix is expanded and uploaded as a mat4, so the uniform must be declared mat4.
        const Matrix4 full = matrix.ToMatrix4();
        glUniformMatrix4fv(info->location_, 1, GL_TRUE, full.Data());
    }
}

void Graphics::SetShaderParameter(StringHash param, const Matrix4& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniformMatrix4fv(info->location_, 1, GL_TRUE, matrix.Data());
}

void Graphics::SetShaderParameter(StringHash param, const Variant& value)
{
    // A bool is sent as 1.0 or 0.0, and Variant types not listed are ignored.
    switch (value.GetType())
    {
    case VAR_BOOL:
        SetShaderParameter(param, value.GetBool() ? 1.0f : 0.0f);
        break;
    case VAR_FLOAT:
        SetShaderParameter(param, value.GetFloat());
        break;
    case VAR_VECTOR2:
        SetShaderParameter(param, value.GetVector2());
        break;
    case VAR_VECTOR3:
        SetShaderParameter(param, value.GetVector3());
        break;
    case VAR_VECTOR4:
        SetShaderParameter(param, value.GetVector4());
        break;
    case VAR_COLOR:
        SetShaderParameter(param, value.GetColor());
        break;
    case VAR_MATRIX3:
        SetShaderParameter(param, value.GetMatrix3());
        break;
    case VAR_MATRIX3X4:
        SetShaderParameter(param, value.GetMatrix3x4());
        break;
    case VAR_MATRIX4:
        SetShaderParameter(param, value.GetMatrix4());
        break;
    default:
        break;
    }
}

// Only looks up the cache and never links. It returns null for a pair never set, and a program
// without a GPU object for a pair whose link failed.
ShaderProgram* Graphics::GetShaderProgram(ShaderVariation* vs, ShaderVariation* ps) const
{
    auto it = shaderPrograms_.Find(MakePair(vs, ps));
    return it != shaderPrograms_.End() ? it->second_.Get() : nullptr;
}

}
