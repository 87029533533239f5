// Loading shader files: include expansion, the stage split, define strings and the variation table.
#include "ShaderTestSupport.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <gtest/gtest.h>

#include <utime.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Records the names of missing resource files.
class NotFoundLog : public Object
{
    MORVEK_OBJECT(NotFoundLog, Object);

public:
    explicit NotFoundLog(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCENOTFOUND, MORVEK_HANDLER(NotFoundLog, Handle));
    }

    void Handle(StringHash, VariantMap& data)
    {
        names_.push_back(Str(data[ResourceNotFound::P_RESOURCENAME].GetString()));
    }

    std::vector<std::string> names_;
};

// A chain of include files Shaders/GLSL/<prefix><i>.glsl, each including the next, the last one empty.
void WriteChain(const TempDirectory& dir, const std::string& prefix, unsigned length)
{
    for (unsigned i = 0; i < length; ++i)
    {
        const std::string next = i + 1 < length ? "#include \"" + prefix + std::to_string(i + 1) + ".glsl\"\n" : "";
        dir.WriteFile("Shaders/GLSL/" + prefix + std::to_string(i) + ".glsl", "// " + std::to_string(i) + "\n" + next);
    }
}

}

// Includes are expanded in place, relative to the directory of the file that names them, also from an
// included file; every file ends with one more line end.
TEST_F(ShaderTest, IncludesExpandRelativeToIncludingFile)
{
    Write("Shaders/GLSL/Lib/A.glsl", "// a\n#include \"B.glsl\"\n");
    Write("Shaders/GLSL/Lib/B.glsl", "// b\n");
    Shader* shader =
        Load("Shaders/GLSL/Main.glsl", "#version 120\n#include \"Lib/A.glsl\"\nvoid VS()\n{\n}\nvoid PS()\n{\n}\n");
    ASSERT_NE(shader, nullptr);

    const std::string expanded = "#version 120\n// a\n// b\n\n\n";
    EXPECT_EQ(Str(shader->GetSourceCode(VS)), expanded + "void main()\n{\n}\n/*void PS()\n{\n}*/\n\n");
    EXPECT_EQ(Str(shader->GetSourceCode(PS)), expanded + "/*void VS()\n{\n}*/\nvoid main()\n{\n}\n\n");
}

// The name is whatever follows "#include" and one separator, without quotes and trimmed; an indented
// directive is not one.
TEST_F(ShaderTest, IncludeNameIsUnquotedAndTrimmed)
{
    Write("Shaders/GLSL/Inc.glsl", "// inc\n");
    Shader* shader =
        Load("Shaders/GLSL/Main.glsl", "#include   \"Inc.glsl\"  \n#include Inc.glsl\n  #include \"Inc.glsl\"\n");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Str(shader->GetSourceCode(VS)), "// inc\n\n// inc\n\n  #include \"Inc.glsl\"\n\n");
}

// CR LF and lone CR line ends become LF; a byte-order mark at the start of any file is dropped, so that it
// can neither hide the version line nor land inside the expanded source.
TEST_F(ShaderTest, LineEndsAndByteOrderMarks)
{
    Write("Shaders/GLSL/Inc.glsl", "\xEF\xBB\xBF// inc\r\n");
    Shader* shader = Load("Shaders/GLSL/Main.glsl", "\xEF\xBB\xBF#version 120\r\n#include \"Inc.glsl\"\r// x\r\n\r\n");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Str(shader->GetSourceCode(PS)), "#version 120\n// inc\n\n// x\n\n\n");
}

// Vertex attribute declarations become blanks in the pixel stage, up to their ';' or the next preprocessor line:
// comments in and after them and code after them stay, the word counts only whole and outside comments and
// preprocessor lines (a directive goes on over lines that end in a backslash), case-sensitive, and no line end moves.
TEST_F(ShaderTest, PixelStageLosesAttributeDeclarations)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* pixelStage;
    };
    const Case cases[] = {
        {"line comment after it", "attribute vec4 iPos; // an attribute here\n",
            "                     // an attribute here\n"},
        {"block comment from its line on", "attribute vec4 iPos; /* the position,\nin model space */\n",
            "                     /* the position,\nin model space */\n"},
        {"code after it", "attribute vec2 iTexCoord; varying vec2 vTexCoord;\n",
            "                          varying vec2 vTexCoord;\n"},
        {"over lines, with comments in it", "attribute vec4 // the position\n\tiPos /* here */;float f;\n",
            "               // the position\n\t     /* here */ float f;\n"},
        {"over lines in a block comment", "attribute vec4 /* over\nlines; */ iPos; float f;\n",
            "               /* over\nlines; */       float f;\n"},
        {"other blanks after the word", "attribute\tvec4 iPos;\nattribute/**/vec3 iNormal;\n",
            "         \t          \n         /**/             \n"},
        {"names that hold the word", "float fadeattribute = 0.5; float attributes = 1.0, x_attribute;\n",
            "float fadeattribute = 0.5; float attributes = 1.0, x_attribute;\n"},
        {"comments", "// attribute vec4 a;\n/* attribute b *attribute c; */ Attribute d;\n",
            "// attribute vec4 a;\n/* attribute b *attribute c; */ Attribute d;\n"},
        {"preprocessor lines",
            "#define ATTR attribute\n  # define A attribute vec4 a;\n/* c */ #if 0\nold attribute x\n#endif\n",
            "#define ATTR attribute\n  # define A attribute vec4 a;\n/* c */ #if 0\nold            \n#endif\n"},
        {"a directive over lines", "#define DECLARE(n) \\\n    attribute vec4 n;\nattribute vec4 iPos;\n",
            "#define DECLARE(n) \\\n    attribute vec4 n;\n                    \n"},
        {"a declaration ends before a directive", "attribute vec4 iPos // c\n#else\nattribute /* c */\n\t# endif\n",
            "                    // c\n#else\n          /* c */\n\t# endif\n"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Shader* shader = Load("Shaders/GLSL/A" + std::to_string(index++) + ".glsl", c.text);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(Str(shader->GetSourceCode(VS)), c.text + std::string("\n"));
        EXPECT_EQ(Str(shader->GetSourceCode(PS)), c.pixelStage + std::string("\n"));
    }
}

// Comments are left alone: an entry point named in one is neither renamed nor cut, nor is "attribute " broken
// into a block comment's end; the version line is found past comments holding '#'.
TEST_F(ShaderTest, StageSplitSkipsComments)
{
    Shader* shader = Load("Shaders/GLSL/Commented.glsl",
        "/* #version 110 */ // #2 void PS() {\n#version 120\nvoid VS() { // void PS() }\n}\n"
        "void PS() { /* void VS() { **attribute x */ }\n");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Str(shader->GetSourceCode(VS)),
        "/* #version 110 */ // #2 void PS() {\n#version 120\n"
        "void main() { // void PS() }\n}\n"
        "/*void PS() { /* void VS() { **attribute x *  }*/\n\n");
    EXPECT_EQ(Str(shader->GetSourceCode(PS)),
        "/* #version 110 */ // #2 void PS() {\n#version 120\n"
        "/*void VS() { // void PS() }\n}*/\n"
        "void main() { /* void VS() { **attribute x */ }\n\n");
    const unsigned versionLine = (unsigned)std::string("/* #version 110 */ // #2 void PS() {\n").size();
    EXPECT_EQ(shader->GetFirstDirective(VS), versionLine);
    EXPECT_EQ(shader->GetFirstDirective(PS), versionLine);

    Shader* plain = Load("Shaders/GLSL/NoDirective.glsl", "// #version 120\nvoid VS() {}\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetFirstDirective(VS), NPOS);
}

TEST(ShaderCommentOutFunction, WrapsTheFirstFunctionUpToItsClosingBrace)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"a void PS() { if (x) { y; } } b", "a /*void PS() { if (x) { y; } }*/ b"},
        {"void PS() {} void PS() {}", "/*void PS() {}*/ void PS() {}"},
        // Braces and signatures in comments do not count, whatever quotes the comments hold.
        {"void PS() { // }\n x; }", "/*void PS() { // }\n x; }*/"},
        {"void PS() { /* '}' */ x; } y", "/*void PS() { /* '}' *  x; }*/ y"},
        {"// void PS() {}\n/* void PS() {} */ void PS() { x; }",
            "// void PS() {}\n/* void PS() {} */ /*void PS() { x; }*/"},
        // A block comment's end inside, in either kind of comment, is broken up: the wrapping comment holds.
        {"void PS() { // a */ b\n /**/ }", "/*void PS() { // a *  b\n /**  }*/"},
        {"/* void PS() { */", "/* void PS() { */"},
        {"void PS() { open", "/*void PS() { open"},
        {"void PS() { // }", "/*void PS() { // }"},
        {"no function here", "no function here"},
        {"void ps() {}", "void ps() {}"},
    };
    for (const Case& c : cases)
    {
        String code(c.code);
        Shader::CommentOutFunction(code, "void PS(");
        EXPECT_EQ(Str(code), c.expected) << c.code;
    }
}

TEST(ShaderNormalizeDefines, UpperCasesSortsAndJoins)
{
    const std::pair<const char*, const char*> cases[] = {
        {"b a", "A B"},
        {"A B", "A B"},
        {"normalmap skinned", "NORMALMAP SKINNED"},
        {"  perpixel   numvertexlights=4 ", "NUMVERTEXLIGHTS=4 PERPIXEL"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(Shader::NormalizeDefines(c.first)), c.second) << c.first;
}

// Define strings that normalise alike share one variation per stage, found afterwards under either hash;
// memory use grows by one variation per distinct variation.
TEST_F(ShaderTest, VariationsPerStageAndNormalisedDefines)
{
    Shader* shader = Load("Shaders/GLSL/Lit.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    const unsigned sourceBytes = shader->GetSourceCode(VS).Length() + shader->GetSourceCode(PS).Length();
    EXPECT_EQ(shader->GetMemoryUse(), sizeof(Shader) + sourceBytes);

    ShaderVariation* first = shader->GetVariation(VS, "SKINNED NORMALMAP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shader->GetVariation(VS, "normalmap skinned"), first);
    EXPECT_EQ(shader->GetVariation(VS, "NORMALMAP SKINNED"), first);
    EXPECT_EQ(shader->GetVariation(VS, "SKINNED NORMALMAP"), first);
    ShaderVariation* pixel = shader->GetVariation(PS, "SKINNED NORMALMAP");
    EXPECT_NE(pixel, first);
    ShaderVariation* plain = shader->GetVariation(VS, "");
    EXPECT_NE(plain, first);

    EXPECT_EQ(shader->GetNumVariations(), 3u);
    EXPECT_EQ(shader->GetMemoryUse(), sizeof(Shader) + sourceBytes + 3 * sizeof(ShaderVariation));

    EXPECT_EQ(Str(first->GetName()), "Lit");
    EXPECT_EQ(Str(first->GetDefines()), "NORMALMAP SKINNED");
    EXPECT_EQ(first->GetShaderType(), VS);
    EXPECT_EQ(pixel->GetShaderType(), PS);
    EXPECT_EQ(first->GetOwner(), shader);
    EXPECT_EQ(first->GetGPUObjectName(), 0u) << "compiled only on first use";
    EXPECT_TRUE(first->GetCompilerOutput().Empty());
}

// A missing include fails the whole load, with the cache's event naming the file.
TEST_F(ShaderTest, MissingIncludeFailsLoad)
{
    NotFoundLog log(context_);
    EXPECT_EQ(Load("Shaders/GLSL/Main.glsl", "#include \"Sub/Missing.glsl\"\nvoid VS() {}\n"), nullptr);
    EXPECT_EQ(log.names_, std::vector<std::string>{"Shaders/GLSL/Sub/Missing.glsl"});
}

// Files that include themselves, directly or through others, fail to load instead of recursing without
// end; a file included twice side by side is no cycle.
TEST_F(ShaderTest, IncludeCyclesFailLoad)
{
    Write("Shaders/GLSL/Self.glsl", "#include \"Self.glsl\"\n");
    Write("Shaders/GLSL/Ping.glsl", "#include \"Pong.glsl\"\n");
    Write("Shaders/GLSL/Pong.glsl", "#include \"./Ping.glsl\"\n");
    Write("Shaders/GLSL/Twice.glsl", "#include \"Leaf.glsl\"\n#include \"Leaf.glsl\"\n");
    Write("Shaders/GLSL/Leaf.glsl", "// leaf\n");

    EXPECT_EQ(Load("Shaders/GLSL/Self.glsl"), nullptr);
    EXPECT_EQ(Load("Shaders/GLSL/Ping.glsl"), nullptr);
    // Names differ in case only: still the same file to the cache.
    EXPECT_EQ(Load("Shaders/GLSL/Top.glsl", "#include \"top.GLSL\"\n"), nullptr);
    Shader* twice = Load("Shaders/GLSL/Twice.glsl");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(Str(twice->GetSourceCode(VS)), "// leaf\n\n// leaf\n\n\n");
}

// Up to 32 nested includes load; one more fails.
TEST_F(ShaderTest, IncludeDepthIsLimited)
{
    WriteChain(data_, "Fits", MAX_SHADER_INCLUDE_DEPTH);
    Shader* deepest = Load("Shaders/GLSL/Deep.glsl", "#include \"Fits0.glsl\"\n");
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->GetSourceCode(VS).Contains("// 31\n"));

    WriteChain(data_, "Long", MAX_SHADER_INCLUDE_DEPTH + 1);
    EXPECT_EQ(Load("Shaders/GLSL/TooDeep.glsl", "#include \"Long0.glsl\"\n"), nullptr);
}

// The time stamp is the newest modification time of the file and its includes.
TEST_F(ShaderTest, TimeStampOfNewestFile)
{
    const std::string include = Write("Shaders/GLSL/Inc.glsl", "// inc\n");
    const std::string main = Write("Shaders/GLSL/Main.glsl", "#include \"Inc.glsl\"\n");
    const utimbuf older{1000000000, 1000000000};
    const utimbuf newer{1500000000, 1500000000};
    ASSERT_EQ(utime(main.c_str(), &older), 0);
    ASSERT_EQ(utime(include.c_str(), &newer), 0);
    Shader* shader = Load("Shaders/GLSL/Main.glsl");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetTimeStamp(), 1500000000u);

    ASSERT_EQ(utime(main.c_str(), &newer), 0);
    ASSERT_EQ(utime(include.c_str(), &older), 0);
    ASSERT_TRUE(cache_->ReloadResource(shader));
    EXPECT_EQ(shader->GetTimeStamp(), 1500000000u);
}

// Includes are recorded as dependencies: a changed include reloads the shader. A reload that fails keeps the
// sources that were loaded before.
TEST_F(ShaderTest, IncludeChangeReloadsShader)
{
    cache_->SetAutoReloadResources(true);
    Write("Shaders/GLSL/Inc.glsl", "// first\n");
    Shader* shader = Load("Shaders/GLSL/Main.glsl", "#include \"Inc.glsl\"\n");
    ASSERT_NE(shader, nullptr);

    Write("Shaders/GLSL/Inc.glsl", "// second\n");
    cache_->ReloadResourceWithDependencies("Shaders/GLSL/Inc.glsl");
    EXPECT_EQ(Str(shader->GetSourceCode(VS)), "// second\n\n\n");

    Write("Shaders/GLSL/Main.glsl", "#include \"Gone.glsl\"\n");
    EXPECT_FALSE(cache_->ReloadResource(shader));
    EXPECT_EQ(Str(shader->GetSourceCode(VS)), "// second\n\n\n");
}

// Without a graphics device shaders do not load.
TEST(ShaderHeadless, LoadFailsWithoutGraphics)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Shader> shader(new Shader(context));
    const char text[] = "void VS() {}\nvoid PS() {}\n";
    MemoryBuffer source(text, sizeof text - 1);
    EXPECT_FALSE(shader->Load(source));
    EXPECT_TRUE(shader->GetSourceCode(VS).Empty());
}

// Loading from a stream without a name: includes resolve against the shader's own name.
TEST_F(ShaderTest, UnnamedStreamUsesShaderName)
{
    Write("Shaders/GLSL/Inc.glsl", "// inc\n");
    SharedPtr<Shader> shader(new Shader(context_));
    shader->SetName("Shaders/GLSL/Memory.glsl");
    const char text[] = "#include \"Inc.glsl\"\n";
    MemoryBuffer source(text, sizeof text - 1);
    ASSERT_TRUE(shader->Load(source));
    EXPECT_EQ(Str(shader->GetSourceCode(VS)), "// inc\n\n\n");
}
