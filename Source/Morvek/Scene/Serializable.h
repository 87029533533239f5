// Base of every object whose state is described by the attributes registered for its type.
#pragma once

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector.h>

#include <memory>

namespace Morvek
{

class Deserializer;
class Serializer;
class XMLElement;
class ReplicationState;

// Replication bookkeeping of an object, created when the first replication state watches it.
struct NetworkState
{
    // The network attributes of the object's type when the state was created.
    const Vector<AttributeInfo>* attributes_ = nullptr;
    Vector<Variant> currentValues_;
    Vector<Variant> previousValues_;
    // The replication states that watch the object; not owned.
    PODVector<ReplicationState*> replicationStates_;
    VariantMap previousVars_;
};

// Gives uniform access to the registered attributes of an object by index or by name.
class Serializable : public Object
{
    MORVEK_OBJECT(Serializable, Object);

public:
    explicit Serializable(Context* context);
    ~Serializable() override;

    // Writes one value: through the accessor when there is one, else into the attribute's storage.
    virtual void OnSetAttribute(const AttributeInfo& attr, const Variant& value);
    // Reads one value: through the accessor when there is one, else from the attribute's storage.
    virtual void OnGetAttribute(const AttributeInfo& attr, Variant& dest) const;
    // The attribute list of the object's type, or null.
    virtual const Vector<AttributeInfo>* GetAttributes() const;
    virtual const Vector<AttributeInfo>* GetNetworkAttributes() const;

    // Reads the binary record of the file attributes (their values in registration order). False when
    // the record ends early; the attributes read before that keep their new values.
    virtual bool Load(Deserializer& source, bool setInstanceDefault = false);
    // Writes the binary record of the file attributes; false at the first failed write.
    virtual bool Save(Serializer& dest) const;
    // Reads the "attribute" children ("name", "value") of an element into the file attributes of
    // those names, in any order; unknown names and values that read as nothing are skipped. False
    // only for a null element.
    virtual bool LoadXML(const XMLElement& source, bool setInstanceDefault = false);
    // Appends one "attribute" child per file attribute that differs from its default (or per file
    // attribute when the class saves defaults). False for a null element.
    virtual bool SaveXML(XMLElement& dest) const;
    // Lets the object act on values written one by one after a whole load or clone.
    virtual void ApplyAttributes() {}
    // Whether the XML form also lists attributes equal to their defaults.
    virtual bool SaveDefaultAttributes() const { return false; }
    // Called after a value of a network attribute was written through its storage.
    virtual void MarkNetworkUpdate() {}

    // False when the index is out of range or the value's type differs from the attribute's.
    bool SetAttribute(unsigned index, const Variant& value);
    // First attribute of exactly that name; false when none or the value's type differs.
    bool SetAttribute(const String& name, const Variant& value);
    // Empty when the index is out of range.
    Variant GetAttribute(unsigned index) const;
    // Empty when no attribute has the name.
    Variant GetAttribute(const String& name) const;
    unsigned GetNumAttributes() const;
    // The instance default of the attribute when one is set, else its registered default.
    Variant GetAttributeDefault(unsigned index) const;
    Variant GetAttributeDefault(const String& name) const;

    // Writes the defaults into every attribute that is neither read-only for editing nor an ID.
    void ResetToDefault();
    void SetInstanceDefault(const String& name, const Variant& value);
    // Sets every entry (keyed by attribute name hash) as SetInstanceDefault would one by one, in their order.
    void SetInstanceDefaults(const VariantMap& values);
    // The same; an object without defaults of its own yet shares the map (the object copies it before changing it),
    // so that many objects given the same defaults hold one map.
    void SetInstanceDefaults(const std::shared_ptr<VariantMap>& values);
    Variant GetInstanceDefault(const String& name) const;
    void RemoveInstanceDefault();

    // Creates the replication bookkeeping once; later calls keep the existing one.
    void AllocateNetworkState();
    // Null until AllocateNetworkState.
    NetworkState* GetNetworkState() const { return networkState_.get(); }

    // Copies the values of the file attributes, index by index, into another object's attributes (a clone's).
    // The copied values are applied by the caller.
    void CopyFileAttributes(Serializable* dest) const;
    // The index of the file attribute of that name, searched from start on and wrapping round, so that
    // attributes stored in registration order match at the first comparison. M_MAX_UNSIGNED when none has it;
    // a null name is the empty one.
    static unsigned FindFileAttribute(const Vector<AttributeInfo>& attributes, const char* name, unsigned start);

    // Temporary objects are left out when their node or scene is saved.
    void SetTemporary(bool enable);
    bool IsTemporary() const { return temporary_; }

private:
    // Makes the defaults map this object's own before it is changed, copying it when it is shared.
    VariantMap& OwnInstanceDefaults();

    std::unique_ptr<NetworkState> networkState_;
    // Per-object defaults keyed by attribute name hash; created on first use, possibly shared with other objects
    // given the same defaults, and then copied before any change.
    std::shared_ptr<VariantMap> instanceDefaultValues_;
    bool temporary_ = false;
};

}
