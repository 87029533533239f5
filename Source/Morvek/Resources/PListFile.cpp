/*
 * PListValue keeps a type tag and a union whose string, map or vector member points to heap
 * storage it owns. Setters of owned kinds allocate the new copy before Clear frees the old
 * payload, so a source nested inside the value stays valid while it is copied. PListFile parses
 * the source as XML, then LoadDict, LoadArray and LoadValue walk the elements recursively, passing
 * a depth that caps nesting. An unknown element, a missing dict or a container nested too deep
 * fails the whole load.
 */
#include <Morvek/Resources/PListFile.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/XMLFile.h>

#include <utility>

namespace Morvek
{

// Shared defaults returned by typed reads of another kind.
const PListValue PListValue::EMPTY;
const PListValueMap EMPTY_PLIST_VALUEMAP;
const PListValueVector EMPTY_PLIST_VALUEVECTOR;

PListValue& PListValue::operator=(const PListValue& rhs)
{
    if (&rhs == this)
        return *this;
    // Each setter copies deeply, and SetString, SetMap and SetVector copy before Clear, so rhs may
    // lie inside this value's own payload.
    switch (rhs.type_)
    {
    case PLVT_NONE:
        Clear();
        break;
    case PLVT_INT:
        SetInt(rhs.payload_.int_);
        break;
    case PLVT_BOOL:
        SetBool(rhs.payload_.bool_);
        break;
    case PLVT_FLOAT:
        SetFloat(rhs.payload_.float_);
        break;
    case PLVT_STRING:
        SetString(*rhs.payload_.string_);
        break;
    case PLVT_VALUEMAP:
        SetMap(*rhs.payload_.map_);
        break;
    case PLVT_VALUEVECTOR:
        SetVector(*rhs.payload_.vector_);
        break;
    }
    return *this;
}

PListValue& PListValue::operator=(PListValue&& rhs) noexcept
{
    if (&rhs == this)
        return *this;
    // Take the payload before releasing ours: the source may live inside what this value owns.
    const PListValueType type = rhs.type_;
    const Payload payload = rhs.payload_;
    // Marking the source none before Clear means its destructor will not free the payload now held
    // here.
    rhs.type_ = PLVT_NONE;
    Clear();
    type_ = type;
    payload_ = payload;
    return *this;
}

bool PListValue::operator==(const PListValue& rhs) const
{
    // Values of different kinds are unequal, so an int 1 differs from a float 1.0.
    if (type_ != rhs.type_)
        return false;
    switch (type_)
    {
    case PLVT_NONE:
        return true;
    case PLVT_INT:
        return payload_.int_ == rhs.payload_.int_;
    case PLVT_BOOL:
        return payload_.bool_ == rhs.payload_.bool_;
    case PLVT_FLOAT:
        // Exact float comparison: a NaN is unequal even to itself.
        return payload_.float_ == rhs.payload_.float_;
    case PLVT_STRING:
        return *payload_.string_ == *rhs.payload_.string_;
    case PLVT_VALUEMAP:
    {
        // Order matters in a property list: compare entry by entry.
        const PListValueMap& lhsMap = *payload_.map_;
        const PListValueMap& rhsMap = *rhs.payload_.map_;
        if (lhsMap.Size() != rhsMap.Size())
            return false;
        // The sizes already match, so stepping j alongside i never passes the end of rhsMap.
        for (auto i = lhsMap.Begin(), j = rhsMap.Begin(); i != lhsMap.End(); ++i, ++j)
        {
            if (i->first_ != j->first_ || i->second_ != j->second_)
                return false;
        }
        return true;
    }
    case PLVT_VALUEVECTOR:
        return *payload_.vector_ == *rhs.payload_.vector_;
    }
    // Reached only for a tag outside the enum's values.
    return false;
}

void PListValue::SetInt(int value)
{
    // Switching kind frees any owned payload first; an int that stays an int is simply
    // overwritten.
    if (type_ != PLVT_INT)
    {
        Clear();
        type_ = PLVT_INT;
    }
    payload_.int_ = value;
}

void PListValue::SetBool(bool value)
{
    if (type_ != PLVT_BOOL)
    {
        Clear();
        type_ = PLVT_BOOL;
    }
    payload_.bool_ = value;
}

void PListValue::SetFloat(float value)
{
    if (type_ != PLVT_FLOAT)
    {
        Clear();
        type_ = PLVT_FLOAT;
    }
    payload_.float_ = value;
}

void PListValue::SetString(const String& value)
{
    // An existing string is reused by assignment instead of being reallocated.
    if (type_ == PLVT_STRING)
    {
        *payload_.string_ = value;
        return;
    }
    // Copy first: the text may belong to a value this one owns.
    String* copy = new String(value);
    Clear();
    type_ = PLVT_STRING;
    payload_.string_ = copy;
}

void PListValue::SetMap(const PListValueMap& value)
{
    // Copy first: the map may be (or lie inside) the one this value owns.
    PListValueMap* copy = new PListValueMap(value);
    Clear();
    type_ = PLVT_VALUEMAP;
    payload_.map_ = copy;
}

void PListValue::SetVector(const PListValueVector& value)
{
    // Copied before Clear for the same reason as SetMap.
    PListValueVector* copy = new PListValueVector(value);
    Clear();
    type_ = PLVT_VALUEVECTOR;
    payload_.vector_ = copy;
}

PListValueMap& PListValue::MakeMap()
{
    // An existing map is kept with its entries, so repeated calls add to the same map.
    if (type_ != PLVT_VALUEMAP)
    {
        Clear();
        payload_.map_ = new PListValueMap();
        type_ = PLVT_VALUEMAP;
    }
    return *payload_.map_;
}

PListValueVector& PListValue::MakeVector()
{
    if (type_ != PLVT_VALUEVECTOR)
    {
        Clear();
        payload_.vector_ = new PListValueVector();
        type_ = PLVT_VALUEVECTOR;
    }
    return *payload_.vector_;
}

void PListValue::Clear()
{
    switch (type_)
    {
    case PLVT_STRING:
        delete payload_.string_;
        break;
    case PLVT_VALUEMAP:
        delete payload_.map_;
        break;
    case PLVT_VALUEVECTOR:
        delete payload_.vector_;
        break;
    default:
        break;
    }
    type_ = PLVT_NONE;
    // Zeroing the union after a free leaves no stale pointer in it.
    payload_.int_ = 0;
}

const PListValueMap& PListValue::GetValueMap() const
{
    // Reads of another kind get the shared empty map, never a dangling reference.
    return type_ == PLVT_VALUEMAP ? *payload_.map_ : EMPTY_PLIST_VALUEMAP;
}

const PListValueVector& PListValue::GetValueVector() const
{
    return type_ == PLVT_VALUEVECTOR ? *payload_.vector_ : EMPTY_PLIST_VALUEVECTOR;
}

PListFile::PListFile(Context* context) : Resource(context) {}

PListFile::~PListFile() = default;

void PListFile::RegisterObject(Context* context) { context->RegisterFactory<PListFile>(); }

bool PListFile::BeginLoad(Deserializer& source)
{
    // A name set before loading is kept; otherwise the stream's name is used.
    if (GetName().Empty())
        SetName(source.GetName());

    // A private document, not one shared through the cache.
    SharedPtr<XMLFile> xmlFile(new XMLFile(GetContext()));
    if (!xmlFile->Load(source))
        return false;

    const XMLElement plistElement = xmlFile->GetRoot("plist");
    if (plistElement.IsNull())
        return false;

    // Cleared so a reload does not mix old entries with new ones; a failure after this point
    // leaves the entries read so far.
    root_.Clear();
    if (!LoadDict(root_, plistElement.GetChild("dict"), 0))
        return false;

    // Memory use is counted as the source's byte size, not the size of the tree built.
    SetMemoryUse(source.GetSize());
    return true;
}

bool PListFile::LoadDict(PListValueMap& dict, const XMLElement& dictElement, unsigned depth)
{
    if (dictElement.IsNull())
        return false;

    // Only key elements start entries; each value is the element right after its key.
    XMLElement keyElement = dictElement.GetChild("key");
    while (keyElement.NotNull())
    {
        // A key with nothing after it ends the dict.
        const XMLElement valueElement = keyElement.GetNext();
        if (valueElement.IsNull())
            break;

        PListValue value;
        if (!LoadValue(value, valueElement, depth))
            return false;
        // A repeated key replaces the value and keeps the first key's place.
        dict[keyElement.GetValue()] = std::move(value);

        // The next key is searched for after the value, so non-key elements between pairs are
        // skipped.
        keyElement = valueElement.GetNext("key");
    }
    return true;
}

bool PListFile::LoadArray(PListValueVector& array, const XMLElement& arrayElement, unsigned depth)
{
    if (arrayElement.IsNull())
        return false;

    // Every child element is a value, in document order; an empty array loads as an empty vector.
    for (XMLElement valueElement = arrayElement.GetChild(); valueElement.NotNull();
         valueElement = valueElement.GetNext())
    {
        PListValue value;
        if (!LoadValue(value, valueElement, depth))
            return false;
        array.Push(std::move(value));
    }
    return true;
}

bool PListFile::LoadValue(PListValue& value, const XMLElement& valueElement, unsigned depth)
{
    // The element name picks the kind, and the text of a scalar is converted from how it is
    // written. Any other name fails the whole load through every caller.
    const String name = valueElement.GetName();
    if (name == "string")
        value.SetString(valueElement.GetValue());
    else if (name == "real")
        value.SetFloat(ToFloat(valueElement.GetValue()));
    else if (name == "integer")
        value.SetInt(ToInt(valueElement.GetValue()));
    else if (name == "true")
        value.SetBool(true);
    else if (name == "false")
        value.SetBool(false);
    else if (name == "dict" || name == "array")
    {
        // Bounded so that hostile nesting cannot exhaust the stack, here or when the tree is destroyed.
        if (depth + 1 >= MAX_NESTING)
            return false;
        // The root dict is depth 0 and each nested dict or array adds one, so containers may sit
        // at depths 0 to 255; a container at depth 255 holding another fails.
        if (name == "dict")
            return LoadDict(value.MakeMap(), valueElement, depth + 1);
        return LoadArray(value.MakeVector(), valueElement, depth + 1);
    }
    else
        return false;
    return true;
}

}
