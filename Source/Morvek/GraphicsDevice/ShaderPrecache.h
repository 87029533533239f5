// Records the shader variation pairs a game activates into an XML file, and replays such a file so that every
// pair is compiled and linked before the frames that need it.
#pragma once

#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/SharedPtr.h>

namespace Morvek
{

class Deserializer;
class Graphics;
class ShaderVariation;
class XMLFile;

/// A recording of shader pairs: a "shaders" document of "shader" elements ("vs", "vsdefines", "ps",
/// "psdefines"), each pair once, the entries of an existing file first. The file is written when the recording
/// ends (on destruction) and holds something. An existing file that is not such a document is left alone and
/// nothing is recorded into it.
class ShaderPrecache : public Object
{
    MORVEK_OBJECT(ShaderPrecache, Object);

public:
    ShaderPrecache(Context* context, const String& fileName);
    /// Write the document.
    ~ShaderPrecache() override;

    /// Record an activated pair unless it is known (by object, then by names and defines); nothing for null.
    void StoreShaders(ShaderVariation* vs, ShaderVariation* ps);
    /// Activate every recorded pair of a document in order, compiling and linking the new ones; the last
    /// pair stays active.
    static void LoadShaders(Graphics* graphics, Deserializer& source);

    const String& GetFileName() const { return fileName_; }
    /// False when the file exists but is not a shader list: nothing is recorded or written.
    bool IsRecording() const { return recording_; }
    /// Number of distinct pairs in the document.
    unsigned GetNumShaders() const { return mergedCombinations_.Size(); }

private:
    String fileName_;
    SharedPtr<XMLFile> xmlFile_;
    HashSet<Pair<ShaderVariation*, ShaderVariation*>> usedCombinations_;
    HashSet<String> mergedCombinations_;
    bool recording_ = true;
};

}
