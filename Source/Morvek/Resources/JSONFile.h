// JSON document resource.
#pragma once

#include <Morvek/Resources/JSONValue.h>
#include <Morvek/Resources/Resource.h>

#include <memory>

namespace Morvek
{

/// One JSON document whose root is an object or an array. Values are read and written through
/// JSONValue handles; all of them live in the document's own allocator until the file goes.
class JSONFile : public Resource
{
    MORVEK_RESOURCE(JSONFile, Resource);

public:
    /// Largest text accepted by BeginLoad, in bytes.
    static constexpr unsigned MAX_TEXT_SIZE = 0x40000000u;

    explicit JSONFile(Context* context);
    ~JSONFile() override;

    static void RegisterObject(Context* context);

    /// Parse the whole stream. Fails on an empty named stream, a short read, text larger than
    /// MAX_TEXT_SIZE, malformed JSON or a root that is not an object or array; the document is then null.
    bool BeginLoad(Deserializer& source) override;
    /// Save pretty-printed with tab indentation.
    bool Save(Serializer& dest) const override;
    /// Save pretty-printed, each level indented by the indentation's length in copies of its first
    /// character. True when every byte was written.
    bool Save(Serializer& dest, const String& indentation) const;
    /// The text Save would write.
    String ToString(const String& indentation = "\t") const;

    /// Replace the document by an empty object (JSON_OBJECT) or an empty array (any other type).
    JSONValue CreateRoot(JSONValueType type = JSON_ANY);
    /// The root; the empty handle when an object or array is asked for and the root is another kind.
    JSONValue GetRoot(JSONValueType type = JSON_ANY);

    /// Never null.
    rapidjson::Document* GetDocument() const { return document_.get(); }

private:
    std::unique_ptr<rapidjson::Document> document_;
};

}
