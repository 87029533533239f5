#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>

#include <GL/glew.h>

namespace Morvek
{

namespace
{

/// How the text handed to OpenGL lines up with the stage source: the version line first (when it was moved
/// up), then the lines the engine adds, then the rest of the source from the end of the version line.
struct SourceLayout
{
    /// The text's first line is the source's version line.
    bool hoisted;
    /// The source line (from 0) of the version line, where the rest begins too.
    unsigned restLine;
    /// The text line (from 1) where the rest begins.
    unsigned firstRestLine;
    /// Columns of the version line that are not in the text's first line (what stood before the '#').
    unsigned versionColumn;
    /// Columns of the version line that are not in the text's line where the rest begins (the version).
    unsigned restColumn;
};

unsigned CountLineEnds(const char* text, unsigned length)
{
    unsigned count = 0;
    for (unsigned i = 0; i < length; ++i)
        count += text[i] == '\n';
    return count;
}

/// The layout of a stage's text that begins with addedLength bytes of version and define lines: versionStart is
/// where the hoisted version line starts in the source (NPOS when nothing was hoisted), rest where the rest of
/// the source begins.
SourceLayout DescribeLayout(const String& source, const String& text, unsigned addedLength, unsigned versionStart,
    unsigned rest)
{
    SourceLayout layout{versionStart != NPOS, 0, CountLineEnds(text.CString(), addedLength) + 1, 0, 0};
    if (layout.hoisted)
    {
        layout.restLine = CountLineEnds(source.CString(), versionStart);
        unsigned lineStart = versionStart;
        while (lineStart && source[lineStart - 1] != '\n')
            --lineStart;
        layout.versionColumn = versionStart - lineStart;
        layout.restColumn = rest - lineStart;
    }
    return layout;
}

/// Read a decimal number at pos and move past it; false when there is none.
bool ReadNumber(const String& text, unsigned& pos, unsigned& value)
{
    const unsigned start = pos;
    value = 0;
    while (pos < text.Length() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9)
        value = value * 10 + (unsigned)(text[pos++] - '0');
    return pos > start;
}

/// The compiler's messages begin "<string>:<line>(<column>): " with the line of the text it was given: turn
/// that into "<file>:<line>(<column>): " with the file (the shader's own or an include), its own line and the
/// column before the entry point's renaming. Lines the engine added, and messages of any other form, stay as
/// they are; so does the whole log of a source with "#line" directives of its own, whose numbers are not the
/// text's.
String LocateMessages(const String& log, const Shader& owner, ShaderType type, const SourceLayout& layout)
{
    const String& source = owner.GetSourceCode(type);
    if (source.Contains("#line"))
        return log;
    String located;
    located.Reserve(log.Length() + 256);
    unsigned pos = 0;
    while (pos < log.Length())
    {
        unsigned end = log.Find('\n', pos);
        end = end == NPOS ? log.Length() : end + 1;

        unsigned cursor = pos;
        unsigned sourceString = 0;
        unsigned line = 0;
        unsigned column = 0;
        bool hasColumn = false;
        bool parsed = ReadNumber(log, cursor, sourceString) && cursor < end && log[cursor++] == ':' &&
            ReadNumber(log, cursor, line);
        if (parsed && cursor < end && log[cursor] == '(')
        {
            ++cursor;
            hasColumn = true;
            parsed = ReadNumber(log, cursor, column) && cursor < end && log[cursor++] == ')';
        }
        parsed = parsed && !sourceString && cursor < end && log[cursor] == ':';

        unsigned sourceLine = 0;
        bool known = false;
        if (parsed && line >= layout.firstRestLine)
        {
            sourceLine = layout.restLine + (line - layout.firstRestLine);
            if (line == layout.firstRestLine)
                column += layout.restColumn;
            known = true;
        }
        else if (parsed && layout.hoisted && line == 1)
        {
            sourceLine = layout.restLine;
            column += layout.versionColumn;
            known = true;
        }
        String fileName;
        unsigned fileLine = 0;
        if (known && owner.GetSourceLocation(sourceLine, fileName, fileLine))
        {
            if (hasColumn)
                column = owner.GetSourceColumn(type, sourceLine, column);
            located += fileName;
            located += ToString(hasColumn ? ":%u(%u)" : ":%u", fileLine, column);
            located.Append(log.CString() + cursor, end - cursor);
        }
        else
            located.Append(log.CString() + pos, end - pos);
        pos = end;
    }
    return located;
}

}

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

    // GLSL wants the version line first: it goes above the stage and define lines. Only a directive counts, a
    // '#' in a comment does not.
    const String& source = owner->GetSourceCode(type_);
    String code;
    code.Reserve(source.Length() + 96 + 2 * defines_.Length());
    unsigned rest = 0;
    const unsigned hash = owner->GetFirstDirective(type_);
    const bool hoisted = hash != NPOS && source.Substring(hash + 1, 7) == "version";
    if (hoisted)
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
    // The engine's skin matrix count, unless the define string brings its own.
    const Vector<String> defines = defines_.Split(' ');
    bool ownBones = false;
    for (const String& define : defines)
        ownBones = ownBones || define == "MAXBONES" || define.StartsWith("MAXBONES=");
    if (!ownBones)
        code += ToString("#define MAXBONES %u\n", MAX_SKIN_MATRICES);
    for (const String& define : defines)
    {
        code += "#define ";
        code += define.Replaced('=', ' ');
        code += " \n";
    }
    const unsigned addedLength = code.Length();
    code.Append(source.CString() + rest, source.Length() - rest);

    const char* text = code.CString();
    glShaderSource(object_, 1, &text, nullptr);
    glCompileShader(object_);

    GLint compiled = GL_FALSE;
    glGetShaderiv(object_, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        const SourceLayout layout = DescribeLayout(source, code, addedLength, hoisted ? hash : NPOS, rest);
        compilerOutput_ = LocateMessages(GetGLInfoLog(object_, false), *owner, type_, layout);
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
