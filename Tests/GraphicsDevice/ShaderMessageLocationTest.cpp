// Compiler messages point at the file and line of the error, the shader's own or an include's, whatever the
// version line, the defines and the includes put above it in the text handed to OpenGL.
#include "ShaderTestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// A comment holding '#' above the version line, an include that includes another, an include in a group no define
// opens, and a line that each stage breaks. Line 11 breaks the vertex stage, line 19 the pixel stage.
const char* const MAIN_SHADER = "// Lines are counted in the file: this is line #1.\n"
                                "#version 120\n"
                                "#include \"Lib.glsl\"\n"
                                "#ifdef NEVER\n"
                                "#include \"Unused.glsl\"\n"
                                "#endif\n"
                                "uniform vec4 cMatDiffColor;\n"
                                "void VS()\n"
                                "{\n"
                                "#ifdef BREAK_VS\n"
                                "    gl_Position = vec4(missingInVS);\n"
                                "#else\n"
                                "    gl_Position = vec4(Helper(1.0));\n"
                                "#endif\n"
                                "}\n"
                                "void PS()\n"
                                "{\n"
                                "#ifdef BREAK_PS\n"
                                "    gl_FragColor = missingInPS;\n"
                                "#else\n"
                                "    gl_FragColor = cMatDiffColor * Helper(1.0);\n"
                                "#endif\n"
                                "}\n";

// Line 6 breaks with BREAK_LIB.
const char* const LIB_SHADER = "// Shared helpers.\n"
                               "#include \"Sub/Deep.glsl\"\n"
                               "float Helper(float x)\n"
                               "{\n"
                               "#ifdef BREAK_LIB\n"
                               "    return x * missingInLib;\n"
                               "#else\n"
                               "    return Deep(x);\n"
                               "#endif\n"
                               "}\n";

// Line 4 stops the preprocessor with BREAK_DEEP; CR LF line ends count as one line each.
const char* const DEEP_SHADER = "float Deep(float x)\r\n"
                                "{\r\n"
                                "#ifdef BREAK_DEEP\r\n"
                                "#error the deep file is broken\r\n"
                                "#endif\r\n"
                                "    return x;\r\n"
                                "}\r\n";

const char* const UNUSED_SHADER = "// Never compiled,\n// but its lines are in the text\n// all the same.\n"
                                  "float Unused() { return 0.0; }\n";

class ShaderMessageLocationTest : public ShaderWindowTest
{
protected:
    Shader* LoadLocated()
    {
        Write("Shaders/Located/Lib.glsl", LIB_SHADER);
        Write("Shaders/Located/Sub/Deep.glsl", DEEP_SHADER);
        Write("Shaders/Located/Unused.glsl", UNUSED_SHADER);
        return Load("Shaders/Located/Main.glsl", MAIN_SHADER);
    }
};

}

TEST_F(ShaderMessageLocationTest, MessagesNameTheFileAndLineOfTheError)
{
    struct Case
    {
        ShaderType type;
        const char* defines;
        /// The message line starts with this.
        const char* location;
        /// and holds this.
        const char* cause;
    };
    const Case cases[] = {
        {VS, "BREAK_VS", "Shaders/Located/Main.glsl:11(", "missingInVS"},
        {PS, "BREAK_PS", "Shaders/Located/Main.glsl:19(", "missingInPS"},
        {VS, "BREAK_LIB", "Shaders/Located/Lib.glsl:6(", "missingInLib"},
        // More defines push the source further down the text; the pixel stage's commented-out vertex entry
        // keeps its lines.
        {PS, "BREAK_LIB DIFFMAP NUMVERTEXLIGHTS=4 SKINNED", "Shaders/Located/Lib.glsl:6(", "missingInLib"},
        {VS, "BREAK_DEEP", "Shaders/Located/Sub/Deep.glsl:4(", "the deep file is broken"},
    };
    Shader* shader = LoadLocated();
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->GetVariation(VS, "")->Create()) << Str(shader->GetVariation(VS, "")->GetCompilerOutput());
    ASSERT_TRUE(shader->GetVariation(PS, "")->Create()) << Str(shader->GetVariation(PS, "")->GetCompilerOutput());

    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type == VS ? "VS " : "PS ") + c.defines);
        ShaderVariation* variation = shader->GetVariation(c.type, c.defines);
        DiagnosticCapture capture;
        EXPECT_FALSE(variation->Create());
        const std::string output = Str(variation->GetCompilerOutput());
        EXPECT_EQ(output.find(c.location), 0u) << output;
        const std::string firstLine = output.substr(0, output.find('\n'));
        EXPECT_NE(firstLine.find(c.cause), std::string::npos) << output;
        // The report carries the same lines under its heading.
        const std::string report = Str(capture.TakeText());
        EXPECT_EQ(report.find("Shader 'Shaders/Located/Main.glsl': "), 0u) << report;
        EXPECT_NE(report.find(":\n" + firstLine), std::string::npos) << report;
    }
}

// On the line of an entry point, renamed "main" for the compiler, or of an attribute declaration, blanks in the pixel
// stage, a column points where it points in the file. The compiler counts a run of whitespace and comments as one
// column.
TEST_F(ShaderWindowTest, ColumnsOnTheEntryPointsLine)
{
    struct Case
    {
        ShaderType type;
        /// The shader's line 2.
        const char* line;
        /// The columns of the messages, in order.
        std::vector<unsigned> columns;
    };
    const Case cases[] = {
        {VS, "void VS() { gl_Position = bad; }", {27}},
        {PS, "void PS() { gl_FragColor = bad; }", {28}},
        // Whitespace and comments before the entry point and after it.
        {VS, "\t  /* entry */ void VS() {  gl_Position = /* c */ bad; }", {28}},
        // A column before the entry point stays; one after it moves.
        {VS, "float f = bad1; void VS() { gl_Position = vec4(bad2); }", {11, 48}},
        // An attribute declaration, taken out of the pixel stage, before the entry point or other code.
        {PS, "attribute vec4 iPos; void PS() { gl_FragColor = bad; }", {49}},
        {PS, "attribute vec4 iPos; /* c */ float f = bad; void PS() { gl_FragColor = vec4(f); }", {32}},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string name = "Shaders/GLSL/Column" + std::to_string(index++) + ".glsl";
        const std::string other = c.type == VS ? "void PS() { gl_FragColor = vec4(1.0); }\n" : "void VS() {}\n";
        Shader* shader = Load(name, "#version 120\n" + std::string(c.line) + "\n" + other);
        ASSERT_NE(shader, nullptr);
        ShaderVariation* variation = shader->GetVariation(c.type, "");
        DiagnosticCapture capture;
        EXPECT_FALSE(variation->Create());
        const std::string output = Str(variation->GetCompilerOutput());
        size_t pos = 0;
        for (unsigned column : c.columns)
        {
            const std::string location = name + ":2(" + std::to_string(column) + "): error:";
            pos = output.find(location, pos);
            ASSERT_NE(pos, std::string::npos) << location << "\n" << output;
            EXPECT_TRUE(pos == 0 || output[pos - 1] == '\n') << output;
        }
    }
}

// The expanded source's lines map back to their files: includes expanded twice, CR LF line ends, the line end
// each file gains, and a last line without a line end.
TEST_F(ShaderTest, SourceLinesMapToTheirFiles)
{
    Write("Shaders/GLSL/Twice.glsl", "// t1\r\n// t2\r\n");
    Shader* shader =
        Load("Shaders/GLSL/Mapped.glsl", "// m1\n#include \"Twice.glsl\"\n// m3\n#include \"Twice.glsl\"\n// m5");
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(Str(shader->GetSourceCode(VS)), "// m1\n// t1\n// t2\n\n// m3\n// t1\n// t2\n\n// m5\n\n");

    const std::string main = "Shaders/GLSL/Mapped.glsl";
    const std::string twice = "Shaders/GLSL/Twice.glsl";
    const std::vector<std::pair<std::string, unsigned>> expected = {{main, 1}, {twice, 1}, {twice, 2}, {twice, 3},
        {main, 3}, {twice, 1}, {twice, 2}, {twice, 3}, {main, 5}, {main, 6}};
    for (unsigned line = 0; line < expected.size(); ++line)
    {
        String fileName;
        unsigned fileLine = 0;
        ASSERT_TRUE(shader->GetSourceLocation(line, fileName, fileLine)) << line;
        EXPECT_EQ(Str(fileName), expected[line].first) << line;
        EXPECT_EQ(fileLine, expected[line].second) << line;
    }
    String fileName;
    unsigned fileLine = 0;
    EXPECT_FALSE(shader->GetSourceLocation((unsigned)expected.size(), fileName, fileLine));
}
