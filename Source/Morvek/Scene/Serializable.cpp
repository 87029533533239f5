#include <Morvek/Scene/Serializable.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLElement.h>

#include <memory>
#include <optional>
#include <vector>

namespace Morvek
{

// Bytes of a value of a fixed-size type in the binary record; 0 for the types of variable size.
static unsigned FixedValueSize(VariantType type)
{
    switch (type)
    {
    case VAR_BOOL:
        return 1;
    case VAR_INT:
    case VAR_FLOAT:
        return 4;
    case VAR_VECTOR2:
    case VAR_INTVECTOR2:
        return 8;
    case VAR_VECTOR3:
        return 12;
    case VAR_VECTOR4:
    case VAR_QUATERNION:
    case VAR_COLOR:
    case VAR_INTRECT:
        return 16;
    default:
        return 0;
    }
}

// Values that binary loads and XML saves on this thread read attributes into, one per type and per level of loads
// and saves running inside a setter or getter: a value keeps its type and its string's buffer from one attribute and
// record to the next, so that a big scene's load does not make, convert and free a variant per attribute.
static thread_local std::vector<std::unique_ptr<Variant[]>> loadValues;
static thread_local unsigned loadDepth = 0;

// A level of those values, taken for one load or save and given back at its end. The array stays where it is when
// a setter's or getter's own load or save adds a level.
class ValueLevel
{
public:
    ValueLevel()
    {
        if (loadValues.size() <= loadDepth)
            loadValues.emplace_back(new Variant[MAX_VAR_TYPES]);
        values_ = loadValues[loadDepth++].get();
    }
    ~ValueLevel() { --loadDepth; }
    ValueLevel(const ValueLevel&) = delete;
    ValueLevel& operator=(const ValueLevel&) = delete;

    Variant& operator[](VariantType type) { return values_[type < MAX_VAR_TYPES ? type : VAR_NONE]; }

private:
    Variant* values_;
};

// Short strings stay for the next read; longer text and containers are let go, so that nothing big outlives
// its load.
static const unsigned MAX_KEPT_STRING_CAPACITY = 64;

static void ReleaseLargeValue(Variant& value)
{
    switch (value.GetType())
    {
    case VAR_STRING:
        if (value.GetString().Capacity() > MAX_KEPT_STRING_CAPACITY)
            value.Clear();
        return;
    case VAR_BUFFER:
    case VAR_RESOURCEREF:
    case VAR_RESOURCEREFLIST:
    case VAR_VARIANTVECTOR:
    case VAR_VARIANTMAP:
    case VAR_PTR:
        value.Clear();
        return;
    default:
        return;
    }
}

// Whether a value may go into an attribute: an enum attribute takes only the indices of its name table. The binary
// form and scripts give plain integers, and any other would be an enum value the type does not have.
static bool FitsEnum(const AttributeInfo& attr, const Variant& value)
{
    if (!attr.enumNames_)
        return true;
    const int index = value.GetInt();
    if (index < 0)
        return false;
    for (int i = 0; attr.enumNames_[i]; ++i)
    {
        if (i == index)
            return true;
    }
    return false;
}

Serializable::Serializable(Context* context) : Object(context) {}

Serializable::~Serializable() = default;

void Serializable::OnSetAttribute(const AttributeInfo& attr, const Variant& value)
{
    // A value outside an enum's names leaves the attribute as it was.
    if (!FitsEnum(attr, value))
        return;
    if (attr.accessor_)
    {
        attr.accessor_->Set(this, value);
        return;
    }

    void* dest = attr.ptr_ ? attr.ptr_ : reinterpret_cast<unsigned char*>(this) + attr.offset_;
    // The getters give the type's default when the value holds another type.
    switch (attr.type_)
    {
    case VAR_INT:
        // Enums are stored in one byte.
        if (attr.enumNames_)
            *static_cast<unsigned char*>(dest) = static_cast<unsigned char>(value.GetInt());
        else
            *static_cast<int*>(dest) = value.GetInt();
        break;
    case VAR_BOOL:
        *static_cast<bool*>(dest) = value.GetBool();
        break;
    case VAR_FLOAT:
        *static_cast<float*>(dest) = value.GetFloat();
        break;
    case VAR_VECTOR2:
        *static_cast<Vector2*>(dest) = value.GetVector2();
        break;
    case VAR_VECTOR3:
        *static_cast<Vector3*>(dest) = value.GetVector3();
        break;
    case VAR_VECTOR4:
        *static_cast<Vector4*>(dest) = value.GetVector4();
        break;
    case VAR_QUATERNION:
        *static_cast<Quaternion*>(dest) = value.GetQuaternion();
        break;
    case VAR_COLOR:
        *static_cast<Color*>(dest) = value.GetColor();
        break;
    case VAR_STRING:
        *static_cast<String*>(dest) = value.GetString();
        break;
    case VAR_BUFFER:
        *static_cast<PODVector<unsigned char>*>(dest) = value.GetBuffer();
        break;
    case VAR_RESOURCEREF:
        *static_cast<ResourceRef*>(dest) = value.GetResourceRef();
        break;
    case VAR_RESOURCEREFLIST:
        *static_cast<ResourceRefList*>(dest) = value.GetResourceRefList();
        break;
    case VAR_VARIANTVECTOR:
        *static_cast<VariantVector*>(dest) = value.GetVariantVector();
        break;
    case VAR_VARIANTMAP:
    {
        VariantMap& map = *static_cast<VariantMap*>(dest);
        const VariantMap& source = value.GetVariantMap();
        // The source may be this very map.
        if (&map == &source)
            break;
        map.Clear();
        for (auto it = source.Begin(); it != source.End(); ++it)
            map[it->first_] = it->second_;
        break;
    }
    case VAR_INTRECT:
        *static_cast<IntRect*>(dest) = value.GetIntRect();
        break;
    case VAR_INTVECTOR2:
        *static_cast<IntVector2*>(dest) = value.GetIntVector2();
        break;
    default:
        // Pointers and matrices are not kept in attribute storage.
        return;
    }

    if (attr.mode_ & AM_NET)
        MarkNetworkUpdate();
}

void Serializable::OnGetAttribute(const AttributeInfo& attr, Variant& dest) const
{
    if (attr.accessor_)
    {
        attr.accessor_->Get(this, dest);
        return;
    }

    const void* src = attr.ptr_ ? attr.ptr_ : reinterpret_cast<const unsigned char*>(this) + attr.offset_;
    switch (attr.type_)
    {
    case VAR_INT:
        if (attr.enumNames_)
            dest = static_cast<int>(*static_cast<const unsigned char*>(src));
        else
            dest = *static_cast<const int*>(src);
        break;
    case VAR_BOOL:
        dest = *static_cast<const bool*>(src);
        break;
    case VAR_FLOAT:
        dest = *static_cast<const float*>(src);
        break;
    case VAR_VECTOR2:
        dest = *static_cast<const Vector2*>(src);
        break;
    case VAR_VECTOR3:
        dest = *static_cast<const Vector3*>(src);
        break;
    case VAR_VECTOR4:
        dest = *static_cast<const Vector4*>(src);
        break;
    case VAR_QUATERNION:
        dest = *static_cast<const Quaternion*>(src);
        break;
    case VAR_COLOR:
        dest = *static_cast<const Color*>(src);
        break;
    case VAR_STRING:
        dest = *static_cast<const String*>(src);
        break;
    case VAR_BUFFER:
        dest = *static_cast<const PODVector<unsigned char>*>(src);
        break;
    case VAR_RESOURCEREF:
        dest = *static_cast<const ResourceRef*>(src);
        break;
    case VAR_RESOURCEREFLIST:
        dest = *static_cast<const ResourceRefList*>(src);
        break;
    case VAR_VARIANTVECTOR:
        dest = *static_cast<const VariantVector*>(src);
        break;
    case VAR_VARIANTMAP:
        dest = *static_cast<const VariantMap*>(src);
        break;
    case VAR_INTRECT:
        dest = *static_cast<const IntRect*>(src);
        break;
    case VAR_INTVECTOR2:
        dest = *static_cast<const IntVector2*>(src);
        break;
    default:
        break;
    }
}

const Vector<AttributeInfo>* Serializable::GetAttributes() const { return context_->GetAttributes(GetType()); }

const Vector<AttributeInfo>* Serializable::GetNetworkAttributes() const
{
    return networkState_ ? networkState_->attributes_ : context_->GetNetworkAttributes(GetType());
}

void Serializable::AllocateNetworkState()
{
    if (networkState_)
        return;
    const Vector<AttributeInfo>* attributes = GetNetworkAttributes();
    networkState_ = std::make_unique<NetworkState>();
    networkState_->attributes_ = attributes;
    if (attributes)
    {
        networkState_->currentValues_.Resize(attributes->Size());
        networkState_->previousValues_.Resize(attributes->Size());
    }
}

bool Serializable::SetAttribute(unsigned index, const Variant& value)
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes || index >= attributes->Size())
        return false;
    const AttributeInfo& attr = (*attributes)[index];
    if (value.GetType() != attr.type_)
        return false;
    OnSetAttribute(attr, value);
    return true;
}

bool Serializable::SetAttribute(const String& name, const Variant& value)
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return false;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        const AttributeInfo& attr = (*attributes)[i];
        if (attr.name_ == name)
        {
            if (value.GetType() != attr.type_)
                return false;
            OnSetAttribute(attr, value);
            return true;
        }
    }
    return false;
}

Variant Serializable::GetAttribute(unsigned index) const
{
    Variant result;
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (attributes && index < attributes->Size())
        OnGetAttribute((*attributes)[index], result);
    return result;
}

Variant Serializable::GetAttribute(const String& name) const
{
    Variant result;
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return result;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        if ((*attributes)[i].name_ == name)
        {
            OnGetAttribute((*attributes)[i], result);
            break;
        }
    }
    return result;
}

unsigned Serializable::GetNumAttributes() const
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    return attributes ? attributes->Size() : 0;
}

Variant Serializable::GetAttributeDefault(unsigned index) const
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes || index >= attributes->Size())
        return Variant();
    const AttributeInfo& attr = (*attributes)[index];
    Variant instanceDefault = GetInstanceDefault(attr.name_);
    return instanceDefault.IsEmpty() ? attr.defaultValue_ : instanceDefault;
}

Variant Serializable::GetAttributeDefault(const String& name) const
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return Variant();
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        if ((*attributes)[i].name_ == name)
            return GetAttributeDefault(i);
    }
    return Variant();
}

void Serializable::ResetToDefault()
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        const AttributeInfo& attr = (*attributes)[i];
        if (attr.mode_ & (AM_NOEDIT | AM_NODEID | AM_COMPONENTID | AM_NODEIDVECTOR))
            continue;
        Variant value = GetInstanceDefault(attr.name_);
        if (value.IsEmpty())
            value = attr.defaultValue_;
        OnSetAttribute(attr, value);
    }
}

void Serializable::SetInstanceDefault(const String& name, const Variant& value)
{
    OwnInstanceDefaults()[StringHash(name)] = value;
}

VariantMap& Serializable::OwnInstanceDefaults()
{
    if (!instanceDefaultValues_)
        instanceDefaultValues_ = std::make_shared<VariantMap>();
    else if (instanceDefaultValues_.use_count() > 1)
        instanceDefaultValues_ = std::make_shared<VariantMap>(*instanceDefaultValues_);
    return *instanceDefaultValues_;
}

void Serializable::SetInstanceDefaults(const VariantMap& values)
{
    // A first set is one copy, sized once, instead of growing the map entry by entry.
    if (!values.Empty())
        SetInstanceDefaults(std::make_shared<VariantMap>(values));
}

void Serializable::SetInstanceDefaults(const std::shared_ptr<VariantMap>& values)
{
    if (!values || values->Empty())
        return;
    if (!instanceDefaultValues_)
        instanceDefaultValues_ = values;
    else
        OwnInstanceDefaults().Insert(*values);
}

Variant Serializable::GetInstanceDefault(const String& name) const
{
    if (!instanceDefaultValues_)
        return Variant();
    const auto it = instanceDefaultValues_->Find(StringHash(name));
    return it != instanceDefaultValues_->End() ? it->second_ : Variant();
}

void Serializable::RemoveInstanceDefault() { instanceDefaultValues_.reset(); }

void Serializable::SetTemporary(bool enable)
{
    if (enable == temporary_)
        return;
    temporary_ = enable;

    using namespace TemporaryChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_SERIALIZABLE] = this;
    SendEvent(E_TEMPORARYCHANGED, eventData);
}

bool Serializable::Load(Deserializer& source, bool setInstanceDefault)
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return true;

    // Size and entries are read at every step: loading a value may append attributes to an object's own
    // list, and their values follow in the same record. The registered list of a type does not change
    // while its objects load: its entries are read in place.
    const bool ownList = attributes != context_->GetAttributes(GetType());
    ValueLevel values;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        if (!((*attributes)[i].mode_ & AM_FILE))
            continue;
        if (source.IsEof())
            return false;
        // Copied from an own list: the setter may grow it and move its entries. Registered entries are read in
        // place, without making and destroying an empty record per attribute.
        std::optional<AttributeInfo> copy;
        if (ownList)
            copy.emplace((*attributes)[i]);
        const AttributeInfo& attr = ownList ? *copy : (*attributes)[i];
        // A record cut inside a fixed-size value fails there instead of setting a half-read value.
        if (source.GetSize() - source.GetPosition() < FixedValueSize(attr.type_))
            return false;
        Variant& value = values[attr.type_];
        source.ReadVariant(attr.type_, value);
        // An enum index outside the names keeps the attribute's value: the default on a first load, the previous
        // one on a reload.
        if (!FitsEnum(attr, value))
            continue;
        OnSetAttribute(attr, value);
        if (setInstanceDefault)
            SetInstanceDefault(attr.name_, value);
        ReleaseLargeValue(value);
    }
    return true;
}

bool Serializable::Save(Serializer& dest) const
{
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return true;

    Variant value;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        const AttributeInfo& attr = (*attributes)[i];
        if (!(attr.mode_ & AM_FILE))
            continue;
        value.Clear();
        OnGetAttribute(attr, value);
        if (!dest.WriteVariantData(value))
            return false;
    }
    return true;
}

unsigned Serializable::FindFileAttribute(const Vector<AttributeInfo>& attributes, const char* name, unsigned start)
{
    const unsigned numAttributes = attributes.Size();
    // Lengths first: most names of a class differ in length, which spares comparing their text.
    const unsigned length = name ? static_cast<unsigned>(strlen(name)) : 0u;
    unsigned i = start;
    for (unsigned visited = 0; visited < numAttributes; ++visited)
    {
        const AttributeInfo& candidate = attributes[i];
        if ((candidate.mode_ & AM_FILE) && candidate.name_.Length() == length &&
            (!length || memcmp(candidate.name_.CString(), name, length) == 0))
            return i;
        i = (i + 1) % numAttributes;
    }
    return M_MAX_UNSIGNED;
}

void Serializable::CopyFileAttributes(Serializable* dest) const
{
    const Vector<AttributeInfo>* sourceAttributes = GetAttributes();
    const Vector<AttributeInfo>* destAttributes = dest->GetAttributes();
    if (!sourceAttributes || !destAttributes)
        return;
    const unsigned count = Min(sourceAttributes->Size(), destAttributes->Size());
    for (unsigned i = 0; i < count; ++i)
    {
        const AttributeInfo& attr = sourceAttributes->At(i);
        if (attr.mode_ & AM_FILE)
        {
            Variant value;
            OnGetAttribute(attr, value);
            dest->OnSetAttribute(destAttributes->At(i), value);
        }
    }
}

bool Serializable::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    if (source.IsNull())
        return false;
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return true;

    // Documents written in registration order match at the first comparison of each element. Names are
    // compared with the document's own text, and the registered list of a type, which does not change while
    // its objects load, is read in place.
    const bool ownList = attributes != context_->GetAttributes(GetType());
    unsigned startIndex = 0;
    for (XMLElement attrElem = source.GetChild("attribute"); attrElem; attrElem = attrElem.GetNext("attribute"))
    {
        // Read again for every element: setting a value may append attributes to an object's own list.
        const unsigned numAttributes = attributes->Size();
        if (!numAttributes)
            break;
        if (startIndex >= numAttributes)
            startIndex = 0;

        const unsigned i = FindFileAttribute(*attributes, attrElem.GetAttributeChars("name"), startIndex);
        if (i == M_MAX_UNSIGNED)
            continue;

        // Copied from an own list: the setter may grow it and move its entries.
        AttributeInfo copy;
        if (ownList)
            copy = (*attributes)[i];
        const AttributeInfo& attr = ownList ? copy : (*attributes)[i];
        Variant value;
        if (attr.enumNames_)
        {
            const String valueName = attrElem.GetAttribute("value");
            for (unsigned j = 0; attr.enumNames_[j]; ++j)
            {
                if (valueName.Compare(attr.enumNames_[j], false) == 0)
                {
                    value = static_cast<int>(j);
                    break;
                }
            }
        }
        else
            value = attrElem.GetVariantValue(attr.type_);

        if (!value.IsEmpty())
        {
            OnSetAttribute(attr, value);
            if (setInstanceDefault)
                SetInstanceDefault(attr.name_, value);
        }
        startIndex = (i + 1) % numAttributes;
    }
    return true;
}

bool Serializable::SaveXML(XMLElement& dest) const
{
    if (dest.IsNull())
        return false;
    const Vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return true;

    const bool saveDefaults = SaveDefaultAttributes();
    // A getter that assigns every value reads into the kept value of its type, which it overwrites whole; any other
    // starts from an empty value, which is what it leaves when it writes nothing.
    ValueLevel values;
    Variant other;
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        const AttributeInfo& attr = (*attributes)[i];
        if (!(attr.mode_ & AM_FILE))
            continue;
        const bool assigned = attr.accessor_ && attr.accessor_->AssignsEveryValue();
        Variant& value = assigned ? values[attr.type_] : other;
        if (!assigned)
            value.Clear();
        OnGetAttribute(attr, value);
        if (!saveDefaults)
        {
            // The default is compared in place, without copies: this runs for every attribute of every object.
            const Variant* defaultValue = &attr.defaultValue_;
            if (instanceDefaultValues_)
            {
                const auto it = instanceDefaultValues_->Find(attr.NameHash());
                if (it != instanceDefaultValues_->End() && !it->second_.IsEmpty())
                    defaultValue = &it->second_;
            }
            if (value == *defaultValue)
            {
                ReleaseLargeValue(value);
                continue;
            }
        }

        XMLElement attrElem = dest.CreateChild("attribute");
        attrElem.SetAttribute("name", attr.name_.CString());
        if (attr.enumNames_)
        {
            const int index = value.GetType() == VAR_INT ? value.GetInt() : 0;
            unsigned numNames = 0;
            while (attr.enumNames_[numNames])
                ++numNames;
            // A value outside the table has no name: its number is written, which reads back as nothing.
            if (index >= 0 && static_cast<unsigned>(index) < numNames)
                attrElem.SetAttribute("value", attr.enumNames_[index]);
            else
                attrElem.SetAttribute("value", String(index));
        }
        else
            attrElem.SetVariantValue(value);
        ReleaseLargeValue(value);
    }
    return true;
}

}
