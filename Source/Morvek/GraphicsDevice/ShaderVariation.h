// One stage of a shader compiled for one define string.
#pragma once

#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class Shader;

/// An OpenGL shader object: a stage of its shader's source compiled with "#define COMPILEVS" or
/// "#define COMPILEPS", "#define MAXBONES" with the engine's MAX_SKIN_MATRICES (unless the define string has
/// its own) and one "#define" per part of its define string. Compiled on first activation; a failed compile
/// leaves its log in the compiler output and is not tried again until that output is cleared (release, device
/// loss or a reload of the shader).
class ShaderVariation : public RefCounted, public GPUObject
{
public:
    ShaderVariation(Shader* owner, ShaderType type);
    ~ShaderVariation() override;

    /// The context went: forget the shader object and the compiler output.
    void OnDeviceLost() override;
    /// Delete the shader object and clear the compiler output.
    void Release() override;

    /// Compile from the owner's current source. False, with the reason in the compiler output, when the
    /// owner is gone or the compile fails; false without a reason while there is no OpenGL context.
    bool Create();

    void SetName(const String& name) { name_ = name; }
    /// The normalised define string.
    void SetDefines(const String& defines) { defines_ = defines; }

    Shader* GetOwner() const;
    ShaderType GetShaderType() const { return type_; }
    /// File name of the shader without path and extension.
    const String& GetName() const { return name_; }
    const String& GetDefines() const { return defines_; }
    /// The OpenGL log of a failed compile, its messages pointing at the file (the shader's or an include) and
    /// line of the source, or the engine's reason; empty after success.
    const String& GetCompilerOutput() const { return compilerOutput_; }
    /// The owner's resource name (this variation's name once the owner is gone), for failure reports.
    String GetFileName() const;
    /// "vertex stage with defines '...'" and the like, for failure reports.
    String GetStageDescription() const;

private:
    /// Report the compiler output of a failed compile.
    void ReportCompileFailure() const;

    WeakPtr<Shader> owner_;
    ShaderType type_;
    String name_;
    String defines_;
    String compilerOutput_;
};

/// The OpenGL info log of a shader object, or of a program object when program is set.
String GetGLInfoLog(unsigned object, bool program);

}
