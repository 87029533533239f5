// Base of every object whose state is described by the attributes registered for its type.
#pragma once

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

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
};

}
