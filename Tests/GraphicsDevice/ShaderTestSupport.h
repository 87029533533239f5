// Shared set-up of the shader tests: a graphics device, a resource cache over a temporary folder and a
// private shader cache for Mesa.
#pragma once

#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/ResourceCache.h>

#include <Common/GLCallCounter.h>
#include <Common/GraphicsHarness.h>
#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <memory>
#include <string>

namespace MorvekTest
{
inline namespace GraphicsDeviceSupport
{

/// A small shader, valid for every define string, that draws its vertices in the material colour.
extern const char* const FLAT_SHADER;

/// Graphics device (no window until OpenWindow), FileSystem and ResourceCache with the fixture's temporary
/// folder as its resource directory. Mesa keeps its shader cache in a folder of its own for the test.
class ShaderTest : public GraphicsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Write a file under the resource directory; returns its full path.
    std::string Write(const std::string& name, const std::string& text) const { return data_.WriteFile(name, text); }
    /// A shader through the resource cache; null when it fails to load.
    Morvek::Shader* Load(const std::string& name);
    /// Write a shader file and load it.
    Morvek::Shader* Load(const std::string& name, const std::string& text);

    TempDirectory data_;
    TempDirectory mesaCache_;
    std::unique_ptr<ScopedEnvironment> mesaCacheVariable_;
    Morvek::SharedPtr<Morvek::ResourceCache> cache_;
};

/// As ShaderTest, with a 64 x 64 window open.
class ShaderWindowTest : public ShaderTest
{
protected:
    void SetUp() override;
};

/// An engine string as a standard one, for comparisons and messages.
inline std::string Str(const Morvek::String& text) { return std::string(text.CString(), text.Length()); }

/// The source OpenGL holds for a shader object.
std::string GLSource(unsigned shader);
/// The program in use according to OpenGL.
int CurrentProgram();

}
}
