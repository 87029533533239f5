// Compiling variations: the text handed to OpenGL, failures that are remembered, and what release, device
// loss, reloads and destruction do to compiled variations and their programs.
#include "ShaderTestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Compiles in both stages; the pixel stage fails to compile with BROKEN.
const char* const BREAKABLE_SHADER = "#version 120\n"
                                     "uniform vec4 cMatDiffColor;\n"
                                     "void VS()\n"
                                     "{\n"
                                     "    gl_Position = vec4(0.0);\n"
                                     "}\n"
                                     "void PS()\n"
                                     "{\n"
                                     "    #ifdef BROKEN\n"
                                     "        gl_FragColor = undeclaredThing;\n"
                                     "    #else\n"
                                     "        gl_FragColor = cMatDiffColor;\n"
                                     "    #endif\n"
                                     "}\n";

class ShaderCompileTest : public ShaderWindowTest
{
protected:
    struct Breakable
    {
        Shader* shader;
        ShaderVariation* vs;
        ShaderVariation* ps;
        /// Pixel stage that fails to compile.
        ShaderVariation* broken;
    };

    Breakable LoadBreakable()
    {
        Shader* shader = Load("Shaders/GLSL/Breakable.glsl", BREAKABLE_SHADER);
        if (!shader)
            return {};
        return {shader, shader->GetVariation(VS, ""), shader->GetVariation(PS, ""), shader->GetVariation(PS, "BROKEN")};
    }
};

}

// The version line goes first (the text from the first '#' through the version number), then the stage
// define, the engine's skin matrix count (unless the define string has its own) and one line per define ('='
// becomes a space), then the rest of the stage source. Without a version line the whole source follows the
// defines.
TEST_F(ShaderCompileTest, SourceHandedToOpenGL)
{
    struct Case
    {
        const char* text;
        ShaderType type;
        const char* defines;
        const char* prefix;
        unsigned restFrom;
    };
    const Case cases[] = {
        {"#version 120\nvoid VS()\n{\n    gl_Position = vec4(N);\n}\nvoid PS()\n{\n    gl_FragColor = vec4(1.0);\n}\n",
            VS, "n=2 a", "#version 120\n#define COMPILEVS\n#define MAXBONES 64\n#define A \n#define N 2 \n", 12},
        {"void VS()\n{\n    gl_Position = vec4(0.0);\n}\nvoid PS()\n{\n    gl_FragColor = vec4(1.0);\n}\n", PS, "",
            "#define COMPILEPS\n#define MAXBONES 64\n", 0},
        // Text before the version line is dropped with the hoisting, comments holding '#' too.
        {"// flat\n#version 120\nvoid VS()\n{\n    gl_Position = vec4(0.0);\n}\nvoid PS()\n{\n    gl_FragColor = vec4(X);\n}\n",
            PS, "X=0.5", "#version 120\n#define COMPILEPS\n#define MAXBONES 64\n#define X 0.5 \n", 20},
        {"/* #1 */ // #2\n#version 120\nvoid VS()\n{\n    gl_Position = vec4(0.0);\n}\nvoid PS()\n{\n}\n", VS, "",
            "#version 120\n#define COMPILEVS\n#define MAXBONES 64\n", 27},
        // A define string's own bone count stands instead of the engine's.
        {"#version 120\nvoid VS()\n{\n    gl_Position = vec4(MAXBONES);\n}\nvoid PS()\n{\n    gl_FragColor = vec4(1.0);\n}\n",
            VS, "maxbones=32 a", "#version 120\n#define COMPILEVS\n#define A \n#define MAXBONES 32 \n", 12},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        Shader* shader = Load("Shaders/GLSL/Case" + std::to_string(index++) + ".glsl", c.text);
        ASSERT_NE(shader, nullptr);
        ShaderVariation* variation = shader->GetVariation(c.type, c.defines);
        ASSERT_TRUE(variation->Create()) << Str(variation->GetCompilerOutput());
        EXPECT_TRUE(variation->GetCompilerOutput().Empty());
        ASSERT_NE(variation->GetGPUObjectName(), 0u);
        EXPECT_EQ(GLSource(variation->GetGPUObjectName()),
            c.prefix + Str(shader->GetSourceCode(c.type)).substr(c.restFrom))
            << c.text;
    }
}

// Comments may hold anything, '#', braces, quotes and the entry points' signatures, in any place, and preprocessor
// lines the word "attribute": both stages still compile and link.
TEST_F(ShaderCompileTest, CommentsDoNotBreakTheStages)
{
    struct Case
    {
        const char* name;
        const char* beforeVersion;
        const char* beforeVS;
        const char* inVS;
        const char* beforePS;
        const char* inPS;
        const char* atEnd;
        const char* version = "120";
    };
    // Shaders for GLSL 1.20 and 1.30 alike call vertex inputs "attribute", which 1.30 spells "in".
    const char* const versionGuard = "#if __VERSION__ >= 130\n#define attribute in\n#endif\nattribute vec4 iPos;\n";
    const char* const versionGuardInVS =
        "#ifdef COMPILEVS\n#if __VERSION__ >= 130\n#define attribute in\n#endif\n#endif\nattribute vec4 iPos;\n";
    const Case cases[] = {
        {"'#' in a line comment above the version", "// issue #12: keep this\n", "", "", "", "", ""},
        {"version in a block comment above the version", "/* was: #version 110 */\n", "", "", "", "", ""},
        {"block comment over lines holding directives", "/*\n#version 110\n#define X {\n*/ ", "", "", "", "", ""},
        {"'}' in a line comment in PS", "", "", "", "", "    // } is no end\n", ""},
        {"'{' in line comments in VS", "", "", "    // { {\n", "", "", ""},
        {"PS signature in a line comment above VS", "", "// void PS() is below\n", "", "", "", ""},
        {"signatures and braces in block comments", "", "/* void PS() { } void VS() { */\n", "", "/* } { */\n", "", ""},
        {"PS signature in a comment in VS", "", "", "    // not void PS() {\n", "", "", ""},
        {"VS signature in comments in PS", "", "", "", "", "    /* void VS() { } */ // void VS(\n", ""},
        {"block comment ends in PS", "", "", "", "", "    /* a } */\n    // b */ c\n", ""},
        {"block comment ends in VS", "", "", "    /**/ // */\n", "", "", ""},
        {"quotes in comments", "", "", "    // don't { \"\n    /* \"}\" ' */\n", "", "    // \"}\n", ""},
        {"line comment at the end without a line end", "", "", "", "", "", "// } { void VS("},
        {"block comment at the end without a line end", "", "", "", "", "", "/* } void PS() { */"},
        {"block comment from an attribute's line", "", "attribute vec4 iPos; /* the position,\nin model space */\n",
            "    vec4 p = iPos;\n", "", "", ""},
        {"comments in and after an attribute, code after it", "",
            "attribute vec3 iNormal /* the normal; */; /* over\nlines */ varying vec3 vNormal;\n",
            "    vNormal = iNormal;\n", "", "    vec3 n = vNormal;\n", ""},
        {"a name ending in 'attribute' in PS", "", "", "", "", "    float fadeattribute = 0.5;\n", ""},
        {"a global name ending in 'attribute'", "", "", "", "const float fadeattribute = 0.5; // attribute of it\n",
            "    float a = fadeattribute * 2.0;\n", ""},
        {"the word in a group left out", "", "#if 0\nold attribute list\n#endif\nuniform vec4 cColor;\n", "", "",
            "    vec4 c = cColor;\n", ""},
        {"a macro of the word", "", "#define ATTR attribute\n#ifdef COMPILEVS\nATTR vec4 iPos;\n#endif\n",
            "    vec4 p = iPos;\n", "", "", ""},
        {"the version guard at 1.20", "", versionGuard, "    vec4 p = iPos;\n", "", "", ""},
        {"the version guard at 1.30", "", versionGuard, "    vec4 p = iPos;\n", "", "", "", "130"},
        {"the version guard for the vertex stage at 1.20", "", versionGuardInVS, "    vec4 p = iPos;\n", "", "", ""},
        {"the version guard for the vertex stage at 1.30", "", versionGuardInVS, "    vec4 p = iPos;\n", "", "", "",
            "130"},
        {"a declaration without its ';' in a group left out", "",
            "#if 0\nattribute vec4 iPos\n#else\nattribute vec4 iPos;\n#endif\n", "    vec4 p = iPos;\n", "", "", ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(c.beforeVersion) + "#version " + c.version +
            "\nuniform vec4 cMatDiffColor;\n" + c.beforeVS + "void VS()\n{\n" + c.inVS +
            "    gl_Position = vec4(0.0);\n}\n" + c.beforePS + "void PS()\n{\n" + c.inPS +
            "    gl_FragColor = cMatDiffColor;\n}\n" + c.atEnd;
        Shader* shader = Load("Shaders/GLSL/Commented" + std::to_string(index++) + ".glsl", text);
        ASSERT_NE(shader, nullptr);
        ShaderVariation* vs = shader->GetVariation(VS, "");
        ShaderVariation* ps = shader->GetVariation(PS, "");
        EXPECT_TRUE(vs->Create()) << Str(vs->GetCompilerOutput()) << text;
        EXPECT_TRUE(ps->Create()) << Str(ps->GetCompilerOutput()) << text;
        graphics_->SetShaders(vs, ps);
        EXPECT_NE(graphics_->GetShaderProgram(), nullptr) << text;
    }
}

// A failed compile leaves the OpenGL log and no shader object; activation does not try it again until its
// output is cleared, and activates no program meanwhile.
TEST_F(ShaderCompileTest, FailedCompileIsRememberedUntilReleased)
{
    const auto [shader, vs, good, broken] = LoadBreakable();
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(vs->Create());

    EXPECT_FALSE(broken->Create());
    EXPECT_EQ(broken->GetGPUObjectName(), 0u);
    EXPECT_NE(Str(broken->GetCompilerOutput()).find("undeclaredThing"), std::string::npos)
        << Str(broken->GetCompilerOutput());

    graphics_->SetShaders(vs, good);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    {
        GLCallRecording recording;
        graphics_->SetShaders(vs, broken);
        EXPECT_EQ(GLCallCounter::Count("glCompileShader"), 0u);
        EXPECT_EQ(GLCallCounter::Count("glLinkProgram"), 0u);
        EXPECT_EQ(graphics_->GetVertexShader(), nullptr);
        EXPECT_EQ(graphics_->GetPixelShader(), nullptr);
        EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
        EXPECT_EQ(CurrentProgram(), 0);

        broken->Release();
        EXPECT_TRUE(broken->GetCompilerOutput().Empty());
        graphics_->SetShaders(vs, broken);
        EXPECT_EQ(GLCallCounter::Count("glCompileShader"), 1u);
        EXPECT_FALSE(broken->GetCompilerOutput().Empty());
    }
}

// A variation that outlives its shader cannot compile.
TEST_F(ShaderCompileTest, OwnerGoneFailsCompile)
{
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    SharedPtr<ShaderVariation> variation(shader->GetVariation(VS, ""));
    cache_->ReleaseAllResources(true);
    EXPECT_EQ(variation->GetOwner(), nullptr);
    EXPECT_FALSE(variation->Create());
    EXPECT_EQ(Str(variation->GetCompilerOutput()), "Owner shader has expired");
}

// Device loss forgets every shader object, compiler output and program; the next activation compiles and
// links again in the new context.
TEST_F(ShaderCompileTest, DeviceLossRecompilesOnNextUse)
{
    const auto [shader, vs, ps, broken] = LoadBreakable();
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(broken->Create());
    graphics_->SetShaders(vs, ps);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);

    graphics_->Release(false, false);
    EXPECT_EQ(vs->GetGPUObjectName(), 0u);
    EXPECT_EQ(ps->GetGPUObjectName(), 0u);
    EXPECT_TRUE(broken->GetCompilerOutput().Empty());
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 0u);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(graphics_->GetVertexShader(), nullptr);

    // Nothing compiles while there is no context, and nothing is remembered as failed.
    graphics_->SetShaders(vs, ps);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_TRUE(vs->GetCompilerOutput().Empty());

    graphics_->Restore();
    // The new context's entry points are in place now.
    GLCallRecording recording;
    graphics_->SetShaders(vs, ps);
    EXPECT_EQ(GLCallCounter::Count("glCompileShader"), 2u);
    EXPECT_EQ(GLCallCounter::Count("glLinkProgram"), 1u);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(CurrentProgram(), (GLint)graphics_->GetShaderProgram()->GetGPUObjectName());
}

// A reload releases the variations (the active pair with them) and they compile from the new source on next
// use.
TEST_F(ShaderCompileTest, ReloadRecompilesFromNewSource)
{
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");
    graphics_->SetShaders(vs, ps);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);

    std::string changed = FLAT_SHADER;
    changed.replace(changed.find("cMatDiffColor;\n}"), 14, "cMatDiffColor * 0.5;");
    Write("Shaders/GLSL/Flat.glsl", changed);
    ASSERT_TRUE(cache_->ReloadResource(shader));
    EXPECT_EQ(vs->GetGPUObjectName(), 0u);
    EXPECT_EQ(ps->GetGPUObjectName(), 0u);
    EXPECT_EQ(graphics_->GetVertexShader(), nullptr);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 0u);
    EXPECT_EQ(CurrentProgram(), 0);

    graphics_->SetShaders(vs, ps);
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    EXPECT_NE(GLSource(ps->GetGPUObjectName()).find("cMatDiffColor * 0.5;"), std::string::npos);
}

// Releasing a variation drops the programs that use it; releasing the active one clears the active pair.
TEST_F(ShaderCompileTest, ReleasedVariationDropsItsPrograms)
{
    const auto [shader, vs, ps, broken] = LoadBreakable();
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vsOther = shader->GetVariation(VS, "OTHER");
    graphics_->SetShaders(vsOther, ps);
    graphics_->SetShaders(vs, ps);
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 2u);

    vsOther->Release();
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 1u);
    EXPECT_EQ(graphics_->GetShaderProgram(vsOther, ps), nullptr);
    EXPECT_EQ(graphics_->GetVertexShader(), vs) << "the active pair is untouched";

    vs->Release();
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 0u);
    EXPECT_EQ(graphics_->GetVertexShader(), nullptr);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(CurrentProgram(), 0);
}

// A shader destroyed while its pair is active leaves no active pair and no program behind.
TEST_F(ShaderCompileTest, DestroyedShaderLeavesNothingActive)
{
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    graphics_->SetShaders(shader->GetVariation(VS, ""), shader->GetVariation(PS, ""));
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);

    cache_->ReleaseAllResources(true);
    EXPECT_EQ(graphics_->GetVertexShader(), nullptr);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 0u);
    EXPECT_EQ(CurrentProgram(), 0);
}

// The device may go first: the shader and its variations are destroyed later without touching OpenGL.
TEST_F(ShaderCompileTest, GraphicsDestroyedBeforeShader)
{
    SharedPtr<Shader> shader(Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER));
    ASSERT_NE(shader, nullptr);
    SharedPtr<ShaderVariation> vs(shader->GetVariation(VS, ""));
    graphics_->SetShaders(vs, shader->GetVariation(PS, ""));
    cache_->ReleaseAllResources(true);

    DestroyGraphics();
    EXPECT_EQ(vs->GetGPUObjectName(), 0u);
    EXPECT_EQ(vs->GetGraphics(), nullptr);
    shader.Reset();
    EXPECT_FALSE(vs->Create());
    EXPECT_EQ(Str(vs->GetCompilerOutput()), "Owner shader has expired");
}
