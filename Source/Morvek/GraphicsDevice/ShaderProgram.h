// A linked vertex and pixel shader pair with the uniforms found in it.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class ShaderVariation;

/// A uniform of a linked program that the engine sets as a shader parameter.
struct ShaderParameter
{
    /// OpenGL uniform location.
    int location_ = -1;
    /// OpenGL uniform type (GL_FLOAT_VEC4, GL_FLOAT_MAT4 ...); of the elements for an array.
    unsigned type_ = 0;
};

/// The OpenGL program of one vertex and one pixel variation. Linking binds every vertex attribute to its
/// element's fixed location, so buffers bind without asking the program, then finds the uniforms by
/// name: "c" + parameter name is a shader parameter, reached by the hash of the parameter name;
/// "s" + texture unit name is a sampler, bound to its unit once here.
class ShaderProgram : public RefCounted, public GPUObject
{
public:
    ShaderProgram(Graphics* graphics, ShaderVariation* vertexShader, ShaderVariation* pixelShader);
    ~ShaderProgram() override;

    /// The context went: forget the program and the linker output.
    void OnDeviceLost() override;
    /// Delete the program and forget its uniforms.
    void Release() override;

    /// Link the two compiled variations and discover the uniforms; the program is left in use. False when
    /// a variation is gone or not compiled, or the link fails (the reason in the linker output).
    bool Link();

    ShaderVariation* GetVertexShader() const;
    ShaderVariation* GetPixelShader() const;
    /// The uniform of a parameter, null when the program has none.
    const ShaderParameter* GetParameter(StringHash param) const;
    bool HasParameter(StringHash param) const { return shaderParameters_.Contains(param); }
    /// Whether the program samples a texture unit.
    bool HasTextureUnit(TextureUnit unit) const { return (unsigned)unit < MAX_TEXTURE_UNITS && useTextureUnit_[unit]; }
    const HashMap<StringHash, ShaderParameter>& GetParameters() const { return shaderParameters_; }
    /// The OpenGL log of a failed link or the engine's reason; empty after success.
    const String& GetLinkerOutput() const { return linkerOutput_; }

private:
    /// Report the linker output of a failed link.
    void ReportLinkFailure() const;

    WeakPtr<ShaderVariation> vertexShader_;
    WeakPtr<ShaderVariation> pixelShader_;
    HashMap<StringHash, ShaderParameter> shaderParameters_;
    bool useTextureUnit_[MAX_TEXTURE_UNITS] = {};
    String linkerOutput_;
};

}
