// XML document resource with load-time inheritance through patches.
#pragma once

#include <Morvek/Resources/Resource.h>
#include <Morvek/Resources/XMLElement.h>

#include <memory>

namespace pugi
{
class xml_document;
}

namespace Morvek
{

/// One XML document. A document whose root carries "inherit" is a patch applied, when loading, to a copy
/// of the named XML resource.
class XMLFile : public Resource
{
    MORVEK_RESOURCE(XMLFile, Resource);

public:
    explicit XMLFile(Context* context);
    ~XMLFile() override;

    static void RegisterObject(Context* context);
    /// Make pugixml, for every user in the process, take the pages of parsed documents (and texts of several
    /// megabytes) from blocks advised for huge pages, kept for the process's life. A choice of the program (the
    /// player makes it), never made by the engine itself; pugixml must still have its default functions then.
    static void UseHugePageMemory();

    /// Parse the text. A document that inherits takes its parent from the cache here on the main thread;
    /// on a loader thread it queues the parent and inherits in EndLoad.
    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;
    /// Why the last load failed: for text that does not parse, the parser's reason and the line and column where
    /// it stopped.
    String GetLoadFailureReason() const override { return loadFailureReason_; }
    /// Save with tab indentation.
    bool Save(Serializer& dest) const override;
    /// True when every byte was written.
    bool Save(Serializer& dest, const String& indentation) const;

    /// Load from text; false for an empty string.
    bool FromString(const String& source);
    /// The text Save would write.
    String ToString(const String& indentation = "\t") const;

    /// Empty the document and give it a root element of that name.
    XMLElement CreateRoot(const String& name);
    /// The document's first child node; null when there is none or its name differs from a given name.
    XMLElement GetRoot(const String& name = String::EMPTY);

    pugi::xml_document* GetDocument() const { return document_.get(); }

    /// Apply the root element of another file as a patch; a null file changes nothing.
    void Patch(XMLFile* patchFile);
    /// Apply each "add", "replace" and "remove" child of a patch element in order.
    void Patch(XMLElement patchElement);

private:
    /// Replace the parsed patch by a copy of the named parent with the patch applied.
    bool Inherit(const String& parentName, unsigned textSize);

    // Never null.
    std::unique_ptr<pugi::xml_document> document_;
    /// Size of the parsed text while inheritance waits for EndLoad; 0 when nothing waits.
    unsigned pendingTextSize_ = 0;
    bool inheritPending_ = false;
    String loadFailureReason_;
};

}
