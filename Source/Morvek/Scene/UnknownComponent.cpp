#include <Morvek/Scene/UnknownComponent.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLElement.h>

namespace Morvek
{

namespace
{

const unsigned HASH_MULTIPLIER = 65599u;
const unsigned MAX_DERIVED_NAME_LENGTH = 5;
const unsigned NUM_LETTERS = 26;

// The multiplier is odd, so its powers have inverses modulo 2^32 (Newton's iteration doubles the
// number of correct low bits each step; an odd number is its own inverse modulo 8).
unsigned InverseModulo32(unsigned value)
{
    unsigned inverse = value;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - value * inverse;
    return inverse;
}

// The first name of the length in candidate order (the first letter changes fastest) whose hash is
// the target, or an empty string. The hash of a name is the sum of each letter times the multiplier
// to the power of the letters after it. For every choice of the letters after the second, the first
// two are solved for directly: multiplied by the inverse weight of the second letter, what remains
// of the target must equal first * multiplier + second, which never wraps for letters. The search
// thus costs 26^(length - 2) steps instead of 26^length.
String FindName(unsigned target, unsigned length)
{
    if (length == 1)
    {
        const char letter = static_cast<char>(target);
        return target >= 'a' && target <= 'z' ? String(&letter, 1) : String();
    }

    unsigned secondWeight = 1;
    for (unsigned k = 2; k < length; ++k)
        secondWeight *= HASH_MULTIPLIER;
    const unsigned secondInverse = InverseModulo32(secondWeight);
    const unsigned lowest = 'a' * HASH_MULTIPLIER + 'a';
    const unsigned highest = 'z' * HASH_MULTIPLIER + 'z';

    unsigned digits[MAX_DERIVED_NAME_LENGTH] = {};
    for (;;)
    {
        // Hash contribution of the letters after the second.
        unsigned rest = 0;
        for (unsigned k = 2; k < length; ++k)
            rest = rest * HASH_MULTIPLIER + ('a' + digits[k]);
        const unsigned pair = (target - rest) * secondInverse;
        if (pair >= lowest && pair <= highest)
        {
            const unsigned first = pair / HASH_MULTIPLIER;
            const unsigned second = pair % HASH_MULTIPLIER;
            if (first >= 'a' && first <= 'z' && second >= 'a' && second <= 'z')
            {
                char name[MAX_DERIVED_NAME_LENGTH];
                name[0] = static_cast<char>(first);
                name[1] = static_cast<char>(second);
                for (unsigned k = 2; k < length; ++k)
                    name[k] = static_cast<char>('a' + digits[k]);
                return String(name, length);
            }
        }

        // Next choice of the later letters, the third letter changing fastest.
        unsigned k = 2;
        for (; k < length; ++k)
        {
            if (++digits[k] < NUM_LETTERS)
                break;
            digits[k] = 0;
        }
        if (k >= length)
            return String();
    }
}

Mutex& DerivedNamesMutex()
{
    static Mutex mutex;
    return mutex;
}

HashMap<StringHash, String>& DerivedNames()
{
    static HashMap<StringHash, String> names;
    return names;
}

}

UnknownComponent::UnknownComponent(Context* context) : Component(context) {}

UnknownComponent::~UnknownComponent() = default;

void UnknownComponent::RegisterObject(Context* context) { context->RegisterFactory<UnknownComponent>(); }

String UnknownComponent::DeriveTypeName(StringHash typeHash)
{
    {
        MutexLock lock(DerivedNamesMutex());
        auto i = DerivedNames().Find(typeHash);
        if (i != DerivedNames().End())
            return i->second_;
    }

    String name;
    for (unsigned length = 1; length <= MAX_DERIVED_NAME_LENGTH && name.Empty(); ++length)
        name = FindName(typeHash.Value(), length);
    // The last candidate of the full search over both cases.
    if (name.Empty())
        name = "ZZZZZ";

    MutexLock lock(DerivedNamesMutex());
    DerivedNames()[typeHash] = name;
    return name;
}

void UnknownComponent::SetType(StringHash typeHash)
{
    typeHash_ = typeHash;
    typeName_ = DeriveTypeName(typeHash);
}

void UnknownComponent::SetTypeName(const String& typeName)
{
    typeName_ = typeName;
    typeHash_ = StringHash(typeName);
}

bool UnknownComponent::Load(Deserializer& source, bool /*setInstanceDefault*/)
{
    useXML_ = false;
    xmlAttributeInfos_.Clear();
    xmlValues_.Clear();

    const unsigned position = source.GetPosition();
    const unsigned size = source.GetSize() > position ? source.GetSize() - position : 0;
    binaryAttributes_.Resize(size);
    if (!size)
        return true;
    const unsigned got = source.Read(binaryAttributes_.Buffer(), size);
    binaryAttributes_.Resize(got);
    return got == size;
}

bool UnknownComponent::Save(Serializer& dest) const
{
    if (!dest.WriteStringHash(typeHash_))
        return false;
    if (!dest.WriteUInt(GetID()))
        return false;
    if (binaryAttributes_.Empty())
        return true;
    return dest.Write(binaryAttributes_.Buffer(), binaryAttributes_.Size()) == binaryAttributes_.Size();
}

bool UnknownComponent::LoadXML(const XMLElement& source, bool /*setInstanceDefault*/)
{
    useXML_ = true;
    xmlAttributeInfos_.Clear();
    xmlValues_.Clear();
    binaryAttributes_.Clear();

    for (XMLElement attrElem = source.GetChild("attribute"); attrElem; attrElem = attrElem.GetNext("attribute"))
    {
        AttributeInfo attr;
        attr.name_ = attrElem.GetAttribute("name");
        if (attr.name_.Empty())
            continue;
        attr.type_ = VAR_STRING;
        attr.mode_ = AM_FILE;
        attr.defaultValue_ = String::EMPTY;
        xmlValues_.Push(attrElem.GetAttribute("value"));
        xmlAttributeInfos_.Push(attr);
    }

    // Only now that the texts no longer move: the generic attribute access reads and writes them.
    for (unsigned i = 0; i < xmlAttributeInfos_.Size(); ++i)
        xmlAttributeInfos_[i].ptr_ = &xmlValues_[i];
    return true;
}

bool UnknownComponent::SaveXML(XMLElement& dest) const
{
    if (dest.IsNull())
        return false;
    if (!dest.SetString("type", typeName_))
        return false;
    if (!dest.SetInt("id", static_cast<int>(GetID())))
        return false;

    for (unsigned i = 0; i < xmlAttributeInfos_.Size(); ++i)
    {
        XMLElement attrElem = dest.CreateChild("attribute");
        attrElem.SetAttribute("name", xmlAttributeInfos_[i].name_);
        attrElem.SetAttribute("value", xmlValues_[i]);
    }
    return true;
}

}
