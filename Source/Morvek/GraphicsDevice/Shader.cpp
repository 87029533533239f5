#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

#include <cstring>

namespace Morvek
{

namespace
{

// A UTF-8 byte-order mark hides the "#version" or "#include" behind it: skipped when reading.
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const unsigned BYTE_ORDER_MARK_LENGTH = 3;

const char INCLUDE_DIRECTIVE[] = "#include";
// The name starts after the directive and one separating character.
const unsigned INCLUDE_NAME_START = 9;

const char VS_SIGNATURE[] = "void VS(";
const char PS_SIGNATURE[] = "void PS(";
const char MAIN_SIGNATURE[] = "void main(";
const char ATTRIBUTE_WORD[] = "attribute";
const unsigned ATTRIBUTE_WORD_LENGTH = sizeof ATTRIBUTE_WORD - 1;
// The entry name's place in its signature, and the lengths of "VS" or "PS" and of "main".
const unsigned ENTRY_NAME_START = 5;
const unsigned ENTRY_NAME_LENGTH = 2;
const unsigned MAIN_NAME_LENGTH = 4;

// Most places a word is tried at differ in the first letters: an inline loop leaves them sooner than memcmp.
bool TextAt(const char* text, unsigned length, unsigned pos, const char* word, unsigned wordLength)
{
    if (wordLength > length - pos)
        return false;
    for (unsigned i = 0; i < wordLength; ++i)
    {
        if (text[pos + i] != word[i])
            return false;
    }
    return true;
}

/// The bytes a scan stops at; it passes over the others in a tight loop.
class StopSet
{
public:
    explicit StopSet(const char* stops)
    {
        for (; *stops; ++stops)
            Add(*stops);
    }
    void Add(char c) { stops_[(unsigned char)c] = true; }
    /// The first place from pos on that holds a stop, length when none does.
    unsigned Next(const char* text, unsigned pos, unsigned length) const
    {
        while (pos < length && !stops_[(unsigned char)text[pos]])
            ++pos;
        return pos;
    }

private:
    bool stops_[256] = {};
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Whether a whole word stands at pos: not part of a longer identifier on either side.
bool WordAt(const char* text, unsigned length, unsigned pos, const char* word, unsigned wordLength)
{
    return (pos == 0 || !IsIdentifierChar(text[pos - 1])) && TextAt(text, length, pos, word, wordLength) &&
        (pos + wordLength == length || !IsIdentifierChar(text[pos + wordLength]));
}

/// Where the next token on the same line stands after pos, past blanks and block comments that end on the line;
/// NPOS when the line (or the text) ends first or a line comment takes the rest of it.
unsigned NextTokenOnLine(const char* text, unsigned length, unsigned pos)
{
    for (;;)
    {
        while (pos < length && IsBlank(text[pos]))
            ++pos;
        if (pos == length || text[pos] == '\n')
            return NPOS;
        if (text[pos] != '/' || pos + 1 == length || (text[pos + 1] != '*' && text[pos + 1] != '/'))
            return pos;
        if (text[pos + 1] == '/')
            return NPOS;
        unsigned end = pos + 2;
        while (end + 1 < length && !(text[end] == '*' && text[end + 1] == '/') && text[end] != '\n')
            ++end;
        if (end + 1 >= length || text[end] == '\n')
            return NPOS;
        pos = end + 2;
    }
}

/// Whether the line from pos is a preprocessor line: its first character other than blanks and block comments is '#'.
bool IsDirectiveLine(const char* text, unsigned length, unsigned pos)
{
    const unsigned first = NextTokenOnLine(text, length, pos);
    return first != NPOS && text[first] == '#';
}

/// The columns the compiler counts along a line, a run of whitespace and comments as one, counted on from the place
/// last asked for so that a long line costs its length once.
class ColumnCounter
{
public:
    /// Start counting a line at pos; inComment tells that it starts inside a block comment.
    void StartLine(unsigned pos, bool inComment)
    {
        pos_ = pos;
        column_ = inComment;
        blank_ = inComment;
        inComment_ = inComment;
    }
    /// The columns of the line's text before end, not before the place last asked for.
    unsigned Before(const char* text, unsigned end)
    {
        unsigned i = pos_;
        for (; i < end; ++i)
        {
            if (inComment_)
            {
                if (text[i] == '*' && i + 1 < end && text[i + 1] == '/')
                {
                    inComment_ = false;
                    ++i;
                }
            }
            else if (IsBlank(text[i]) || (text[i] == '/' && i + 1 < end && text[i + 1] == '*'))
            {
                column_ += !blank_;
                blank_ = true;
                if (text[i] == '/')
                {
                    inComment_ = true;
                    ++i;
                }
            }
            else
            {
                ++column_;
                blank_ = false;
            }
        }
        pos_ = i;
        return column_;
    }

private:
    unsigned pos_ = 0;
    unsigned column_ = 0;
    bool blank_ = false;
    bool inComment_ = false;
};

/// The first function outside comments that begins with signature: start is where the signature begins (NPOS
/// when there is none), end is just past the brace that closes its body (NPOS when none does). GLSL has no
/// string literals: only comments hide text.
void FindFunction(const String& code, const char* signature, unsigned& start, unsigned& end)
{
    start = NPOS;
    end = NPOS;
    const char* text = code.CString();
    const unsigned length = code.Length();
    const unsigned signatureLength = (unsigned)strlen(signature);
    if (!signatureLength)
        return;
    StopSet stops("/{}");
    stops.Add(signature[0]);
    int level = 0;
    for (unsigned i = stops.Next(text, 0, length); i < length; i = stops.Next(text, i + 1, length))
    {
        const char c = text[i];
        if (c == '/' && i + 1 < length && text[i + 1] == '/')
        {
            const void* lineEnd = memchr(text + i, '\n', length - i);
            if (!lineEnd)
                return;
            i = (unsigned)((const char*)lineEnd - text);
        }
        else if (c == '/' && i + 1 < length && text[i + 1] == '*')
        {
            const unsigned commentEnd = code.Find("*/", i + 2);
            if (commentEnd == NPOS)
                return;
            i = commentEnd + 1;
        }
        else if (start == NPOS)
        {
            if (c == signature[0] && TextAt(text, length, i, signature, signatureLength))
            {
                start = i;
                i += signatureLength - 1;
            }
        }
        else if (c == '{')
            ++level;
        else if (c == '}' && --level == 0)
        {
            end = i + 1;
            return;
        }
    }
}

}

Shader::Shader(Context* context) : Resource(context) { RefreshMemoryUse(); }

Shader::~Shader() = default;

bool Shader::BeginLoad(Deserializer& source)
{
    if (!GetSubsystem<Graphics>())
        return false;

    if (auto* cache = GetSubsystem<ResourceCache>())
        cache->ResetDependencies(this);

    const unsigned oldTimeStamp = timeStamp_;
    timeStamp_ = 0;
    SourceExpansion expansion;
    if (!ProcessSource(expansion, source))
    {
        timeStamp_ = oldTimeStamp;
        return false;
    }

    // The stage sources keep the lines of the expanded source.
    sourceFiles_.Swap(expansion.files);
    sourceSpans_.Swap(expansion.spans);
    numSourceLines_ = expansion.numLines;
    DeriveStage(expansion.code, PS_SIGNATURE, VS_SIGNATURE, false, vsStage_);
    // The pixel stage has no vertex inputs.
    DeriveStage(expansion.code, VS_SIGNATURE, PS_SIGNATURE, true, psStage_);

    RefreshMemoryUse();
    return true;
}

bool Shader::EndLoad()
{
    for (auto& variation : vsVariations_)
        variation.second_->Release();
    for (auto& variation : psVariations_)
        variation.second_->Release();
    return true;
}

bool Shader::ProcessSource(SourceExpansion& expansion, Deserializer& source)
{
    String& code = expansion.code;
    Vector<String>& includeStack = expansion.includeStack;
    auto* cache = GetSubsystem<ResourceCache>();
    const String& sourceName = source.GetName().Empty() ? GetName() : source.GetName();

    // Guard against files that include themselves, directly or through others, and against runaway nesting.
    const String key = (cache ? cache->SanitateResourceName(sourceName) : sourceName).ToLower();
    if (includeStack.Contains(key))
        return Fail("'" + sourceName + "' includes itself");
    if (includeStack.Size() > MAX_SHADER_INCLUDE_DEPTH)
        return Fail(
            ToString("includes nest deeper than %u levels at '%s'", MAX_SHADER_INCLUDE_DEPTH, sourceName.CString()));

    if (cache)
    {
        auto* file = dynamic_cast<File*>(&source);
        auto* fileSystem = GetSubsystem<FileSystem>();
        if (file && !file->IsPackaged() && fileSystem)
        {
            const String fullName = cache->GetResourceFileName(file->GetName());
            if (!fullName.Empty())
            {
                const unsigned modified = fileSystem->GetLastModifiedTime(fullName);
                if (modified > timeStamp_)
                    timeStamp_ = modified;
            }
        }
        if (sourceName != GetName())
            cache->StoreResourceDependency(this, sourceName);
    }

    // Read the whole file at once and walk its lines; a line ends at LF, CR or CR LF.
    const unsigned size = source.GetSize() - source.GetPosition();
    // A file included many times over, each time including others many times, grows without limit: the
    // expanded source is bounded before anything is read.
    if (code.Length() > MAX_SHADER_SOURCE_SIZE || size > MAX_SHADER_SOURCE_SIZE - code.Length())
        return Fail(ToString("the source with its includes is larger than %u bytes", MAX_SHADER_SOURCE_SIZE));
    PODVector<char> text(size);
    if (size && source.Read(text.Buffer(), size) != size)
        return Fail("'" + sourceName + "' could not be read");
    const char* pos = text.Buffer();
    const char* end = pos + size;
    if (size >= BYTE_ORDER_MARK_LENGTH && !memcmp(pos, BYTE_ORDER_MARK, BYTE_ORDER_MARK_LENGTH))
        pos += BYTE_ORDER_MARK_LENGTH;

    unsigned file = expansion.files.IndexOf(sourceName);
    if (file == expansion.files.Size())
        expansion.files.Push(sourceName);
    expansion.spans.Push(SourceSpan{expansion.numLines, file, 1});
    unsigned fileLine = 1;

    includeStack.Push(key);
    while (pos < end)
    {
        const char* lineEnd = pos;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const unsigned length = (unsigned)(lineEnd - pos);

        if (length >= sizeof INCLUDE_DIRECTIVE - 1 && !memcmp(pos, INCLUDE_DIRECTIVE, sizeof INCLUDE_DIRECTIVE - 1))
        {
            String includeName =
                length > INCLUDE_NAME_START ? String(pos + INCLUDE_NAME_START, length - INCLUDE_NAME_START) : String();
            includeName.Replace("\"", "");
            includeName = GetPath(sourceName) + includeName.Trimmed();
            if (++expansion.numIncludes > MAX_SHADER_INCLUDES)
                return Fail(ToString("more than %u includes", MAX_SHADER_INCLUDES));
            // A missing include is told below, with the file that includes it.
            CallerReportsResourceFailures reportedHere;
            SharedPtr<File> includeFile = cache ? cache->GetFile(includeName) : SharedPtr<File>();
            if (!includeFile)
                return Fail("include file '" + includeName + "' of '" + sourceName + "' was not found");
            if (!ProcessSource(expansion, *includeFile))
                return false;
            expansion.spans.Push(SourceSpan{expansion.numLines, file, fileLine + 1});
        }
        else
        {
            code.Append(pos, length);
            code += '\n';
            ++expansion.numLines;
        }
        ++fileLine;

        pos = lineEnd;
        if (pos < end && *pos++ == '\r' && pos < end && *pos == '\n')
            ++pos;
    }
    includeStack.Pop();

    code += '\n';
    ++expansion.numLines;
    return true;
}

bool Shader::GetSourceLocation(unsigned line, String& fileName, unsigned& fileLine) const
{
    // The last run that starts at or before the line.
    unsigned first = 0;
    unsigned count = sourceSpans_.Size();
    while (count)
    {
        const unsigned half = count / 2;
        if (sourceSpans_[first + half].firstLine <= line)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    if (!first || line >= numSourceLines_)
        return false;
    const SourceSpan& span = sourceSpans_[first - 1];
    fileName = sourceFiles_[span.file];
    fileLine = span.fileLine + (line - span.firstLine);
    return true;
}

bool Shader::Fail(const String& reason) const
{
    ReportFailure("Shader", GetName(), reason);
    return false;
}

void Shader::CommentOutFunction(String& code, const String& signature)
{
    StageSource stage;
    DeriveStage(code, signature.CString(), nullptr, false, stage);
    code.Swap(stage.code);
}

void Shader::DeriveStage(const String& code, const char* cutSignature, const char* entrySignature, bool dropAttributes,
    StageSource& stage)
{
    unsigned cutStart;
    unsigned cutEnd;
    FindFunction(code, cutSignature, cutStart, cutEnd);

    const char* text = code.CString();
    const unsigned length = code.Length();
    const unsigned entryLength = entrySignature ? (unsigned)strlen(entrySignature) : 0;
    const char entryStart = entryLength ? entrySignature[0] : '\0';
    String& out = stage.code;
    out.Clear();
    out.Reserve(length + 64);
    stage.firstDirective = NPOS;
    stage.edits.Clear();

    // The text is copied in runs between the places that change.
    unsigned copied = 0;
    const auto copyTo = [&](unsigned end) {
        out.Append(text + copied, end - copied);
        copied = end;
    };
    enum
    {
        CODE,
        LINE_COMMENT,
        BLOCK_COMMENT,
        // Inside the function being commented out.
        CUT
    } state = CODE;
    unsigned line = 0;
    // Whether the line starts inside a comment, and the compiler's columns along it in the stage source and the code.
    bool lineInComment = false;
    ColumnCounter stageColumns;
    ColumnCounter codeColumns;
    const auto startLine = [&](unsigned codePos) {
        ++line;
        lineInComment = state != CODE;
        stageColumns.StartLine(out.Length() + (codePos - copied), lineInComment);
        codeColumns.StartLine(codePos, lineInComment);
    };
    // The compiler's columns of the line up to a place in the code, in the stage source and in the code. The places
    // asked for move on along the line.
    const auto stageColumn = [&](unsigned pos) {
        copyTo(pos);
        return stageColumns.Before(out.CString(), out.Length());
    };
    const auto codeColumn = [&](unsigned pos) { return codeColumns.Before(text, pos); };
    // Preprocessor lines are not code: no declaration starts on one, and none runs into one. A directive goes on
    // over lines that end in a backslash.
    bool directiveLine = dropAttributes && IsDirectiveLine(text, length, 0);
    // Where the code and the comments may change.
    StopSet codeStops("\n/#");
    StopSet commentStops("\n*/}");
    if (cutSignature[0])
    {
        codeStops.Add(cutSignature[0]);
        commentStops.Add(cutSignature[0]);
    }
    if (entryLength)
        codeStops.Add(entryStart);
    if (dropAttributes)
        codeStops.Add(ATTRIBUTE_WORD[0]);

    for (unsigned i = 0; i < length; ++i)
    {
        i = (state == CODE ? codeStops : commentStops).Next(text, i, length);
        if (i == length)
            break;
        const char c = text[i];
        if (i == cutStart)
        {
            copyTo(i);
            out += "/*";
            state = CUT;
        }
        if (c == '\n')
        {
            if (state == LINE_COMMENT)
                state = CODE;
            const bool continued = directiveLine && i && text[i - 1] == '\\';
            startLine(i + 1);
            directiveLine = dropAttributes && (continued || (state == CODE && IsDirectiveLine(text, length, i + 1)));
            continue;
        }

        switch (state)
        {
        case CODE:
            if (c == '/' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '*'))
            {
                state = text[i + 1] == '/' ? LINE_COMMENT : BLOCK_COMMENT;
                ++i;
            }
            else if (entryLength && c == entryStart && TextAt(text, length, i, entrySignature, entryLength))
            {
                const unsigned column = stageColumn(i);
                stage.edits.Push(ColumnEdit{line, column + 1 + ENTRY_NAME_START, MAIN_NAME_LENGTH, ENTRY_NAME_LENGTH});
                out += MAIN_SIGNATURE;
                copied = i + entryLength;
                i += entryLength - 1;
            }
            else if (dropAttributes && c == ATTRIBUTE_WORD[0] && !directiveLine &&
                WordAt(text, length, i, ATTRIBUTE_WORD, ATTRIBUTE_WORD_LENGTH))
            {
                // The declaration, up to its ';', becomes blanks: its comments and line ends stay, and so does what
                // follows it. It never reaches into a function body, the function being cut out or a preprocessor
                // line, so that the lines of a group a directive leaves out stay as they are.
                unsigned stageBefore = stageColumn(i);
                unsigned codeBefore = codeColumn(i);
                unsigned j = i;
                while (j < length && text[j] != ';' && text[j] != '{' && text[j] != '}' && j != cutStart)
                {
                    const char d = text[j];
                    if (d == '/' && j + 1 < length && (text[j + 1] == '/' || text[j + 1] == '*'))
                    {
                        // A comment is copied as it is; only a block comment holds line ends.
                        const char* commentEnd = text[j + 1] == '/' ? "\n" : "*/";
                        const unsigned found = code.Find(commentEnd, j + 2);
                        const unsigned end = found == NPOS ? length : (text[j + 1] == '/' ? found : found + 2);
                        for (unsigned k = j; k < end; ++k)
                        {
                            out += text[k];
                            if (text[k] == '\n')
                            {
                                copied = k + 1;
                                state = BLOCK_COMMENT;
                                startLine(k + 1);
                                stageBefore = codeBefore = lineInComment;
                            }
                        }
                        state = CODE;
                        j = end;
                        continue;
                    }
                    if (d == '\n' && IsDirectiveLine(text, length, j + 1))
                        break;
                    out += d == '\n' || IsBlank(d) ? d : ' ';
                    ++j;
                    if (d == '\n')
                    {
                        copied = j;
                        startLine(j);
                        stageBefore = codeBefore = 0;
                    }
                }
                if (j < length && text[j] == ';')
                {
                    out += ' ';
                    ++j;
                }
                copied = j;
                // Columns after it on its last line move left, by the columns it took less the one blank it leaves.
                const unsigned next = NextTokenOnLine(text, length, j);
                if (next != NPOS)
                {
                    const unsigned stageAfter = stageColumn(next);
                    stage.edits.Push(
                        ColumnEdit{line, stageBefore + 1, stageAfter - stageBefore, codeColumn(next) - codeBefore});
                    j = next;
                }
                i = j - 1;
            }
            else if (c == '#' && stage.firstDirective == NPOS)
                stage.firstDirective = out.Length() + (i - copied);
            break;

        case LINE_COMMENT:
        {
            // Nothing in it changes: on to its end.
            const void* lineEnd = memchr(text + i, '\n', length - i);
            i = lineEnd ? (unsigned)((const char*)lineEnd - text) - 1 : length;
            break;
        }

        case BLOCK_COMMENT:
            if (c == '*' && i + 1 < length && text[i + 1] == '/')
            {
                state = CODE;
                ++i;
            }
            break;

        case CUT:
            // The end of a block comment inside would end the wrapping comment early: it is broken up.
            if (c == '/' && i > cutStart && text[i - 1] == '*')
            {
                copyTo(i);
                out += ' ';
                copied = i + 1;
            }
            if (i + 1 == cutEnd)
            {
                copyTo(cutEnd);
                out += "*/";
                state = CODE;
            }
            break;
        }
    }
    copyTo(length);
}

unsigned Shader::GetSourceColumn(ShaderType type, unsigned line, unsigned column) const
{
    // A stage changes a few places of its source: its entry point, and in the pixel stage attribute declarations.
    int shift = 0;
    for (const ColumnEdit& edit : Stage(type).edits)
    {
        if (edit.line != line)
            continue;
        if (column >= edit.column + edit.stageColumns)
            shift += (int)edit.stageColumns - (int)edit.sourceColumns;
        else
        {
            // Columns within a longer text stand for the last column of the text it replaced.
            if (column >= edit.column + edit.sourceColumns)
                column = edit.column + edit.sourceColumns - 1;
            break;
        }
    }
    return (unsigned)((int)column - shift);
}

ShaderVariation* Shader::GetVariation(ShaderType type, const String& defines)
{
    HashMap<StringHash, SharedPtr<ShaderVariation>>& variations = type == PS ? psVariations_ : vsVariations_;

    const StringHash definesHash(defines);
    auto it = variations.Find(definesHash);
    if (it != variations.End())
        return it->second_;

    const String normalized = NormalizeDefines(defines);
    const StringHash normalizedHash(normalized);
    it = variations.Find(normalizedHash);
    if (it != variations.End())
    {
        // Remember the string as given too, so that it is found at the first step next time.
        ShaderVariation* variation = it->second_;
        variations.Insert(definesHash, SharedPtr<ShaderVariation>(variation));
        return variation;
    }

    SharedPtr<ShaderVariation> variation(new ShaderVariation(this, type));
    variations.Insert(normalizedHash, variation);
    if (definesHash != normalizedHash)
        variations.Insert(definesHash, variation);
    variation->SetName(GetFileName(GetName()));
    variation->SetDefines(normalized);
    ++numVariations_;
    RefreshMemoryUse();
    return variation;
}

String Shader::NormalizeDefines(const String& defines)
{
    Vector<String> parts = defines.ToUpper().Split(' ');
    Sort(parts.Begin(), parts.End());
    return String::Joined(parts, " ");
}

void Shader::RefreshMemoryUse()
{
    SetMemoryUse((unsigned)(sizeof(Shader) + vsStage_.code.Length() + psStage_.code.Length() +
        numVariations_ * sizeof(ShaderVariation)));
}

}
