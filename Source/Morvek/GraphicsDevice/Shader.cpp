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

    const String& code = expansion.code;
    vsSourceCode_ = code;
    psSourceCode_ = code;
    // The stage sources keep the lines of the expanded source: the edits below add no line ends.
    sourceFiles_.Swap(expansion.files);
    sourceSpans_.Swap(expansion.spans);
    numSourceLines_ = expansion.numLines;
    CommentOutFunction(vsSourceCode_, "void PS(");
    CommentOutFunction(psSourceCode_, "void VS(");
    vsSourceCode_.Replace("void VS(", "void main(");
    psSourceCode_.Replace("void PS(", "void main(");
    // The pixel stage has no vertex inputs.
    psSourceCode_.Replace("attribute ", "// attribute ");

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
    const unsigned start = code.Find(signature);
    if (start == NPOS)
        return;

    code.Insert(start, "/*");
    int braceLevel = 0;
    for (unsigned i = start + 2 + signature.Length(); i < code.Length(); ++i)
    {
        if (code[i] == '{')
            ++braceLevel;
        else if (code[i] == '}')
        {
            --braceLevel;
            if (braceLevel == 0)
            {
                code.Insert(i + 1, "*/");
                return;
            }
        }
    }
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
    SetMemoryUse((unsigned)(sizeof(Shader) + vsSourceCode_.Length() + psSourceCode_.Length() +
        numVariations_ * sizeof(ShaderVariation)));
}

}
