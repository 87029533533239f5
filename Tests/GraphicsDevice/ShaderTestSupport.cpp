/*
 * Sets up the shared shader fixtures and two OpenGL query helpers. ShaderTest::SetUp points Mesa's
 * shader cache at a temporary folder before any context exists, then registers FileSystem and a
 * ResourceCache that reads from data_. TearDown undoes these steps in reverse order.
 * ShaderWindowTest adds a 64 x 64 window on top of ShaderTest. GLSource and CurrentProgram read
 * state back from OpenGL so the tests can compare it.
 */
#include "ShaderTestSupport.h"

#include <Morvek/Resources/FileSystem.h>

#include <GL/glew.h>

using namespace Morvek;

namespace MorvekTest
{
inline namespace GraphicsDeviceSupport
{

const char* const FLAT_SHADER = "#version 120\n"
                                "uniform mat4 cModel;\n"
                                "uniform vec4 cMatDiffColor;\n"
                                "#ifdef COMPILEVS\n"
                                "attribute vec4 iPos;\n"
                                "#endif\n"
                                "void VS()\n"
                                "{\n"
                                "    gl_Position = cModel * iPos;\n"
                                "}\n"
                                "void PS()\n"
                                "{\n"
                                "    gl_FragColor = cMatDiffColor;\n"
                                "}\n";

void ShaderTest::SetUp()
{
    // Before any context exists: Mesa opens its cache with the first one.
    mesaCacheVariable_ = std::make_unique<ScopedEnvironment>("MESA_SHADER_CACHE_DIR", mesaCache_.Path().c_str());
    GraphicsTest::SetUp();
    if (HasFatalFailure())
        return;
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    // The cache reads from data_, so the names that Write and Load take are relative to that
    // folder.
    ASSERT_TRUE(cache_->AddResourceDir(data_.Path().c_str()));
}

void ShaderTest::TearDown()
{
    // Null when SetUp returned early, before the cache was made.
    if (cache_)
    {
        // Resources are released while GraphicsTest's device still exists, and the Mesa variable
        // is restored only after that teardown.
        cache_->ReleaseAllResources(true);
        context_->RemoveSubsystem<ResourceCache>();
        cache_.Reset();
    }
    GraphicsTest::TearDown();
    mesaCacheVariable_.reset();
}

void ShaderWindowTest::SetUp()
{
    ShaderTest::SetUp();
    if (HasFatalFailure())
        return;
    OpenWindow(64, 64);
}

std::string GLSource(unsigned shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // GL_SHADER_SOURCE_LENGTH counts the terminating null and the written count does not. A
    // 10-character source reads a length of 11 and writes 10, and the resize drops the null.
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    GLsizei written = 0;
    if (length > 0)
        glGetShaderSource(shader, length, &written, text.data());
    text.resize((size_t)written);
    return text;
}

int CurrentProgram()
{
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

Shader* ShaderTest::Load(const std::string& name) { return cache_->GetResource<Shader>(name.c_str()); }

Shader* ShaderTest::Load(const std::string& name, const std::string& text)
{
    Write(name, text);
    return Load(name);
}

}
}
