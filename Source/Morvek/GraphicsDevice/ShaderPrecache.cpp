/*
 * Keeps a list of activated vertex/pixel variation pairs in an XML document and writes it back to
 * its file. The constructor loads an existing file and seeds the key set from its entries, so
 * pairs already listed are not added again. StoreShaders drops repeats twice: first by the
 * variation pointers, then by a text key of names and defines, and appends an element only for new
 * keys. The destructor saves the document, and LoadShaders reads such a document back and
 * activates each pair through Graphics.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

namespace
{

const char* const ROOT_NAME = "shaders";
const char* const ENTRY_NAME = "shader";

// Builds the text key used to compare pairs. Both the constructor and StoreShaders build it this
// way, so file entries and live pairs compare equal.
String CombinationKey(const String& vs, const String& vsDefines, const String& ps, const String& psDefines)
{
    return vs + " " + vsDefines + " " + ps + " " + psDefines;
}

}

ShaderPrecache::ShaderPrecache(Context* context, const String& fileName) :
    Object(context),
    fileName_(fileName),
    xmlFile_(new XMLFile(context))
{
    const FileSystem* fileSystem = GetSubsystem<FileSystem>();
    File file(context_);
    // Without a FileSystem subsystem, existence is tested by opening the file; the handle stays
    // open and the load below reuses it.
    const bool exists = fileSystem ? fileSystem->FileExists(fileName) : file.Open(fileName);
    if (exists)
    {
        // A mistyped name must not rewrite an unrelated file: only a shader list (or nothing readable at all,
        // which an empty document is) is recorded into.
        if ((file.IsOpen() || file.Open(fileName)) && xmlFile_->Load(file))
        {
            XMLElement root = xmlFile_->GetRoot();
            // A document whose root has another name switches recording off, and the loop below
            // then reads none of its entries.
            if (root && root.GetName() != ROOT_NAME)
                recording_ = false;
            for (XMLElement shader = root.GetChild(ENTRY_NAME); recording_ && shader;
                 shader = shader.GetNext(ENTRY_NAME))
            {
                mergedCombinations_.Insert(CombinationKey(shader.GetAttribute("vs"), shader.GetAttribute("vsdefines"),
                    shader.GetAttribute("ps"), shader.GetAttribute("psdefines")));
            }
        }
        else
            recording_ = false;
    }
    // A new file, or a document with no root, starts as an empty "shaders" list.
    if (recording_ && !xmlFile_->GetRoot())
        xmlFile_->CreateRoot(ROOT_NAME);
}

ShaderPrecache::~ShaderPrecache()
{
    // A recording that never gained a pair writes nothing, so no empty file is created or
    // overwritten. A file that cannot be opened for writing is skipped silently.
    if (!recording_ || mergedCombinations_.Empty())
        return;
    File file(context_, fileName_, FILE_WRITE);
    if (file.IsOpen())
        xmlFile_->Save(file, "\t");
}

void ShaderPrecache::StoreShaders(ShaderVariation* vs, ShaderVariation* ps)
{
    if (!recording_ || !vs || !ps)
        return;
    const Pair<ShaderVariation*, ShaderVariation*> pair(vs, ps);
    // The pointer check is cheap and catches the same live pair seen again frame after frame.
    if (usedCombinations_.Contains(pair))
        return;
    usedCombinations_.Insert(pair);

    // Variations re-created by a reload have new addresses but the same names and defines.
    const String key = CombinationKey(vs->GetName(), vs->GetDefines(), ps->GetName(), ps->GetDefines());
    if (mergedCombinations_.Contains(key))
        return;
    mergedCombinations_.Insert(key);

    XMLElement shader = xmlFile_->GetRoot().CreateChild(ENTRY_NAME);
    shader.SetAttribute("vs", vs->GetName());
    shader.SetAttribute("vsdefines", vs->GetDefines());
    shader.SetAttribute("ps", ps->GetName());
    shader.SetAttribute("psdefines", ps->GetDefines());
}

void ShaderPrecache::LoadShaders(Graphics* graphics, Deserializer& source)
{
    if (!graphics)
        return;
    SharedPtr<XMLFile> xmlFile(new XMLFile(graphics->GetContext()));
    if (!xmlFile->Load(source))
        return;
    for (XMLElement shader = xmlFile->GetRoot().GetChild(ENTRY_NAME); shader; shader = shader.GetNext(ENTRY_NAME))
    {
        // A pair is only compiled and linked once SetShaders activates it, so each entry is bound
        // in file order.
        ShaderVariation* vs = graphics->GetShader(VS, shader.GetAttribute("vs"), shader.GetAttribute("vsdefines"));
        ShaderVariation* ps = graphics->GetShader(PS, shader.GetAttribute("ps"), shader.GetAttribute("psdefines"));
        graphics->SetShaders(vs, ps);
    }
}

}
