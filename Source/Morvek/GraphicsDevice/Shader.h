// Shader resource: one GLSL file holding both stages, handed out as compiled variations per define string.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class ShaderVariation;

/// Includes nested deeper than this fail the load.
static constexpr unsigned MAX_SHADER_INCLUDE_DEPTH = 32;
/// More includes than this in one shader, counting every repeat, fail the load.
static constexpr unsigned MAX_SHADER_INCLUDES = 1024;
/// A source larger than this with its includes expanded fails the load.
static constexpr unsigned MAX_SHADER_SOURCE_SIZE = 16 * 1024 * 1024;

/// A GLSL file with a vertex entry point "void VS(" and a pixel entry point "void PS(" around shared code.
/// Loading expands "#include" lines and derives one source per stage by commenting out the other stage's
/// entry function; variations (one per stage and define string) compile lazily, on first activation.
/// Needs the graphics device: without one the load fails.
class Shader : public Resource
{
    MORVEK_RESOURCE(Shader, Resource);

public:
    explicit Shader(Context* context);
    ~Shader() override;

    /// Read the file with its includes and split it into the two stage sources. May run on the loader
    /// thread. On failure the shader keeps its previous sources and variations.
    bool BeginLoad(Deserializer& source) override;
    /// Release the variations so that they compile from the new sources on next use.
    bool EndLoad() override;

    /// The variation of a stage for a define string, created on first request; never null. Define strings
    /// that differ only in order and letter case give the same variation.
    ShaderVariation* GetVariation(ShaderType type, const String& defines);
    ShaderVariation* GetVariation(ShaderType type, const char* defines) { return GetVariation(type, String(defines)); }

    /// The source a stage compiles from.
    const String& GetSourceCode(ShaderType type) const { return Stage(type).code; }
    /// Where the first '#' outside comments stands in a stage's source (a version line must be there), NPOS
    /// when there is none.
    unsigned GetFirstDirective(ShaderType type) const { return Stage(type).firstDirective; }
    /// The column of the expanded source that a compiler message's column on a line of a stage's source stands
    /// for: renaming an entry point to "main" moves the rest of its line right, and taking an attribute declaration
    /// out of the pixel stage moves it left. Columns are counted from 1 as the compiler counts them, each run of
    /// whitespace and comments as one.
    unsigned GetSourceColumn(ShaderType type, unsigned line, unsigned column) const;
    /// The file (the shader's own resource name or an include's) and its line, counted from 1, that a line of
    /// the stage sources came from; the lines are counted from 0 and alike in both stages. False past the end.
    bool GetSourceLocation(unsigned line, String& fileName, unsigned& fileLine) const;
    /// Latest modification time of the file and its includes (0 when unknown or packaged).
    unsigned GetTimeStamp() const { return timeStamp_; }
    /// Number of distinct variations created.
    unsigned GetNumVariations() const { return numVariations_; }

    /// Upper case, parts sorted and joined with single spaces.
    static String NormalizeDefines(const String& defines);
    /// Wrap the first function outside comments that starts with signature, up to the brace that closes its
    /// body, in a block comment; braces in comments do not count, and block comment ends inside it are broken
    /// up so that the wrapping comment holds. Without a closing brace the comment stays open to the end.
    static void CommentOutFunction(String& code, const String& signature);

private:
    /// A place on a line where a stage source's text differs from the expanded source's: an entry point renamed
    /// "main", or an attribute declaration made blanks, with what follows it on the line up to the next token.
    struct ColumnEdit
    {
        /// Line of the stage source, from 0.
        unsigned line;
        /// The compiler's column where the changed text starts on that line.
        unsigned column;
        /// The compiler's columns the text takes in the stage source and took in the expanded source.
        unsigned stageColumns;
        unsigned sourceColumns;
    };

    /// The source of one stage with what compiling it needs to know.
    struct StageSource
    {
        String code;
        unsigned firstDirective = NPOS;
        /// In the order of the source.
        PODVector<ColumnEdit> edits;
    };

    /// A run of lines of the expanded source that come from one file in order.
    struct SourceSpan
    {
        /// First line of the run in the expanded source, from 0.
        unsigned firstLine;
        /// Index into the file names.
        unsigned file;
        /// The same line in its file, from 1.
        unsigned fileLine;
    };

    /// The state of one expansion of includes.
    struct SourceExpansion
    {
        String code;
        /// Lower-case names of the files being processed, outermost first.
        Vector<String> includeStack;
        /// Includes expanded so far.
        unsigned numIncludes = 0;
        /// Lines in code so far.
        unsigned numLines = 0;
        Vector<String> files;
        PODVector<SourceSpan> spans;
    };

    /// Append a source and, recursively, the files it includes.
    bool ProcessSource(SourceExpansion& expansion, Deserializer& source);
    /// Derive a stage's source from code in one pass that knows comments: the first function outside comments
    /// that begins with cutSignature is commented out, every entrySignature outside comments (when given)
    /// becomes "void main(" and, with dropAttributes, every declaration that the word "attribute" starts outside
    /// comments and preprocessor lines becomes blanks up to its ';' or the next preprocessor line (the pixel stage
    /// has no vertex attributes); comments in it and all that follows it stay. No line ends are added or removed.
    /// Linear in the code's length, however long its lines.
    static void DeriveStage(const String& code, const char* cutSignature, const char* entrySignature,
        bool dropAttributes, StageSource& stage);
    const StageSource& Stage(ShaderType type) const { return type == VS ? vsStage_ : psStage_; }
    /// Report why the load fails; returns false.
    bool Fail(const String& reason) const;
    void RefreshMemoryUse();

    StageSource vsStage_;
    StageSource psStage_;
    /// The files of the stage sources: this shader's own first, then its includes.
    Vector<String> sourceFiles_;
    /// Where the lines of the stage sources come from, by first line.
    PODVector<SourceSpan> sourceSpans_;
    unsigned numSourceLines_ = 0;
    HashMap<StringHash, SharedPtr<ShaderVariation>> vsVariations_;
    HashMap<StringHash, SharedPtr<ShaderVariation>> psVariations_;
    unsigned timeStamp_ = 0;
    unsigned numVariations_ = 0;
};

}
