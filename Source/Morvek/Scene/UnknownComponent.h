// Stand-in for a component whose type this build does not know, keeping its data for saving.
#pragma once

#include <Morvek/Scene/Component.h>

namespace Morvek
{

// Reports the stored type's hash and name and writes back the record it was read from: the raw
// attribute bytes of a binary record, or the name and value texts of an XML record.
class UnknownComponent : public Component
{
public:
    using ClassName = UnknownComponent;
    using BaseClassName = Component;
    // The instance reports the type it stands in for; the class itself is "UnknownComponent".
    StringHash GetType() const override { return typeHash_; }
    StringHash GetBaseType() const override { return Component::GetTypeStatic(); }
    const String& GetTypeName() const override { return typeName_; }
    const TypeInfo* GetTypeInfo() const override { return GetTypeInfoStatic(); }
    static StringHash GetTypeStatic()
    {
        static const StringHash typeStatic("UnknownComponent");
        return typeStatic;
    }
    static StringHash GetBaseTypeStatic() { return Component::GetTypeStatic(); }
    static const String& GetTypeNameStatic()
    {
        static const String typeNameStatic("UnknownComponent");
        return typeNameStatic;
    }
    static const TypeInfo* GetTypeInfoStatic()
    {
        static const TypeInfo typeInfoStatic("UnknownComponent", Component::GetTypeInfoStatic());
        return &typeInfoStatic;
    }

    explicit UnknownComponent(Context* context);
    ~UnknownComponent() override;
    // Only the factory: the attributes are those of each instance.
    static void RegisterObject(Context* context);

    // The descriptions of the attributes kept from XML; empty after a binary load.
    const Vector<AttributeInfo>* GetAttributes() const override { return &xmlAttributeInfos_; }

    // Keeps every byte from the current position to the end of the source.
    bool Load(Deserializer& source, bool setInstanceDefault = false) override;
    // Type hash, ID and the kept bytes.
    bool Save(Serializer& dest) const override;
    // Keeps the name and value text of every "attribute" child with a name.
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    // "type", "id" and the kept "attribute" children.
    bool SaveXML(XMLElement& dest) const override;

    // Stores the hash and a name derived from it.
    void SetType(StringHash typeHash);
    void SetTypeName(const String& typeName);

    bool GetUseXML() const { return useXML_; }
    const PODVector<unsigned char>& GetBinaryAttributes() const { return binaryAttributes_; }
    const Vector<String>& GetXMLAttributeValues() const { return xmlValues_; }

    // The first name of at most five letters whose hash is the given one. Every name of that length
    // differing only in case shares the hash, so only lower-case names are tried. "ZZZZZ" when none
    // matches. Results are cached for the whole process.
    static String DeriveTypeName(StringHash typeHash);

private:
    StringHash typeHash_;
    String typeName_;
    Vector<AttributeInfo> xmlAttributeInfos_;
    Vector<String> xmlValues_;
    PODVector<unsigned char> binaryAttributes_;
    bool useXML_ = false;
};

}
