/*
 * Gives scripts a string-keyed Dictionary whose entries hold any script value, each entry a
 * CScriptDictValue that stores an integer or a double inline and keeps objects as a pointer. A
 * stored value owns its object: a handle holds one reference, a value object is a copy, and
 * FreeValue gives it back to the engine. CScriptDictionary maps keys to these values and relies on
 * its engine to copy, cast and release them, while the list factory turns a script initialisation
 * list into Set calls. RegisterDictionary binds both types, with DictionaryValue conversions
 * running through Set and Get.
 */
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptDictionary.h>

#include <cstring>
#include <new>

namespace Morvek
{

namespace
{

// True for handles as well as objects, since handle type ids also carry object bits.
bool IsObjectTypeId(int typeId) { return (typeId & asTYPEID_MASK_OBJECT) != 0; }

// Null outside script execution, which is why the factory and value functions below check for it.
asIScriptEngine* ActiveEngine()
{
    asIScriptContext* context = asGetActiveContext();
    return context ? context->GetEngine() : nullptr;
}

}

CScriptDictValue::CScriptDictValue() : valueInt_(0), typeId_(0), engine_(nullptr) {}

// Clearing other's type id makes its FreeValue release nothing, so the one reference or copy moves
// here.
CScriptDictValue::CScriptDictValue(CScriptDictValue&& other) noexcept :
    valueInt_(other.valueInt_),
    typeId_(other.typeId_),
    engine_(other.engine_)
{
    other.valueInt_ = 0;
    other.typeId_ = 0;
}

CScriptDictValue::~CScriptDictValue() { FreeValue(); }

CScriptDictValue& CScriptDictValue::operator=(CScriptDictValue&& other) noexcept
{
    // Without this check FreeValue would release the object just before it is read back.
    if (&other != this)
    {
        FreeValue();
        valueInt_ = other.valueInt_;
        typeId_ = other.typeId_;
        engine_ = other.engine_;
        other.valueInt_ = 0;
        other.typeId_ = 0;
    }
    return *this;
}

// Primitive values need no release; only object and handle ids go back to the engine.
void CScriptDictValue::FreeValue()
{
    if (IsObjectTypeId(typeId_))
    {
        if (valueObj_ && engine_)
            engine_->ReleaseScriptObject(valueObj_, engine_->GetTypeInfoById(typeId_));
        valueObj_ = nullptr;
        typeId_ = 0;
    }
}

// Frees any previous value first, so overwriting a key releases its old object.
void CScriptDictValue::Set(asIScriptEngine* engine, void* value, int typeId)
{
    FreeValue();
    engine_ = engine;
    typeId_ = typeId;
    if (typeId & asTYPEID_OBJHANDLE)
    {
        // For handles, value is the address of a pointer slot, so the pointer is read from it and
        // one reference is taken.
        memcpy(&valueObj_, value, sizeof(valueObj_));
        if (valueObj_)
            engine->AddRefScriptObject(valueObj_, engine->GetTypeInfoById(typeId));
    }
    else if (IsObjectTypeId(typeId))
        valueObj_ = engine->CreateScriptObjectCopy(value, engine->GetTypeInfoById(typeId));
    else
    {
        // Cleared first so a narrower primitive leaves no stale bytes: an int8 copies one byte,
        // and a size of zero or less copies nothing and leaves 0.
        valueInt_ = 0;
        const int size = engine->GetSizeOfPrimitiveType(typeId);
        if (size > 0)
            memcpy(&valueInt_, value, (size_t)size);
    }
}

void CScriptDictValue::Set(asIScriptEngine* engine, std::int64_t value) { Set(engine, &value, asTYPEID_INT64); }

void CScriptDictValue::Set(asIScriptEngine* engine, double value) { Set(engine, &value, asTYPEID_DOUBLE); }

// Returns false and leaves value untouched when the stored kind cannot be delivered as typeId.
bool CScriptDictValue::Get(asIScriptEngine* engine, void* value, int typeId) const
{
    if (typeId & asTYPEID_OBJHANDLE)
    {
        if (!IsObjectTypeId(typeId_))
            return false;
        // Masking the handle and const bits lets a request for a Foo@ match a stored Foo value or
        // Foo@ handle; a stored null handle is handed out for any handle request.
        const int typeBits = ~(asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST);
        asITypeInfo* wanted = engine->GetTypeInfoById(typeId);
        if ((typeId_ & typeBits) == (typeId & typeBits) || !valueObj_)
        {
            *static_cast<void**>(value) = valueObj_;
            if (valueObj_)
                engine->AddRefScriptObject(valueObj_, wanted);
            return true;
        }
        // Another class: only when the object can be referred to as the requested one.
        void* cast = nullptr;
        // RefCastObject returns a result that already holds its own reference, so no AddRef
        // follows; a failed cast leaves cast null.
        engine->RefCastObject(valueObj_, engine->GetTypeInfoById(typeId_), wanted, &cast);
        if (!cast)
            return false;
        *static_cast<void**>(value) = cast;
        return true;
    }
    if (IsObjectTypeId(typeId))
    {
        // Value objects need an exact type match and are copied into the caller's object by
        // assignment.
        if (typeId_ != typeId || !valueObj_)
            return false;
        engine->AssignScriptObject(value, valueObj_, engine->GetTypeInfoById(typeId));
        return true;
    }
    if (typeId == typeId_)
    {
        const int size = engine->GetSizeOfPrimitiveType(typeId);
        if (size > 0)
            memcpy(value, &valueInt_, (size_t)size);
        return true;
    }
    // The only conversions between primitives: an int64 of 3 reads as 3.0, and a double of 2.7
    // reads as the int64 2 because the cast truncates toward zero.
    if (typeId == asTYPEID_DOUBLE && typeId_ == asTYPEID_INT64)
    {
        *static_cast<double*>(value) = (double)valueInt_;
        return true;
    }
    if (typeId == asTYPEID_INT64 && typeId_ == asTYPEID_DOUBLE)
    {
        *static_cast<std::int64_t*>(value) = (std::int64_t)valueFlt_;
        return true;
    }
    return false;
}

const void* CScriptDictValue::GetAddressOfValue() const
{
    // Value objects live behind the pointer; handles and primitives live in the value's own
    // storage.
    if (IsObjectTypeId(typeId_) && !(typeId_ & asTYPEID_OBJHANDLE))
        return valueObj_;
    return &valueInt_;
}

CScriptDictionary* CScriptDictionary::Create(asIScriptEngine* engine)
{
    // Memory comes from the script library's allocator, so Release must free it with asFreeMem
    // after running the destructor.
    void* memory = asAllocMem(sizeof(CScriptDictionary));
    if (!memory)
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Out of memory");
        return nullptr;
    }
    return new (memory) CScriptDictionary(engine);
}

// Parses a list buffer laid out as a count, then for each pair a String key, an int type id and
// the value, matching the {String, ?} pattern registered below.
CScriptDictionary* CScriptDictionary::Create(asBYTE* buffer)
{
    asIScriptEngine* engine = ActiveEngine();
    if (!engine)
        return nullptr;
    CScriptDictionary* dictionary = Create(engine);
    if (!dictionary)
        return nullptr;

    asUINT count;
    memcpy(&count, buffer, sizeof(count));
    buffer += sizeof(asUINT);
    while (count--)
    {
        // Each pair starts at a 4-byte boundary.
        if (asPWORD(buffer) & 0x3)
            buffer += 4 - (asPWORD(buffer) & 0x3);
        const String& key = *reinterpret_cast<const String*>(buffer);
        buffer += sizeof(String);
        int typeId;
        memcpy(&typeId, buffer, sizeof(typeId));
        buffer += sizeof(int);

        void* value = buffer;
        // Every primitive number is widened: a uint8 of 200 is stored as the int64 200, and a
        // float of 1.5 as the double 1.5; bool and enum ids fall outside this range and keep their
        // own type.
        if (typeId >= asTYPEID_INT8 && typeId <= asTYPEID_DOUBLE)
        {
            std::int64_t i64 = 0;
            double d = 0.0;
            switch (typeId)
            {
            case asTYPEID_INT8:
                i64 = *static_cast<std::int8_t*>(value);
                break;
            case asTYPEID_INT16:
                i64 = *static_cast<std::int16_t*>(value);
                break;
            case asTYPEID_INT32:
                i64 = *static_cast<std::int32_t*>(value);
                break;
            case asTYPEID_UINT8:
                i64 = *static_cast<std::uint8_t*>(value);
                break;
            case asTYPEID_UINT16:
                i64 = *static_cast<std::uint16_t*>(value);
                break;
            case asTYPEID_UINT32:
                i64 = *static_cast<std::uint32_t*>(value);
                break;
            case asTYPEID_INT64:
            case asTYPEID_UINT64:
                memcpy(&i64, value, sizeof(i64));
                break;
            case asTYPEID_FLOAT:
                d = *static_cast<float*>(value);
                break;
            case asTYPEID_DOUBLE:
                memcpy(&d, value, sizeof(d));
                break;
            default:
                break;
            }
            // In this id range only float and double sit at or above asTYPEID_FLOAT.
            if (typeId >= asTYPEID_FLOAT)
                dictionary->Set(key, d);
            else
                dictionary->Set(key, i64);
        }
        else
        {
            // Reference-type objects are given as a pointer to the object.
            if ((typeId & asTYPEID_MASK_OBJECT) && !(typeId & asTYPEID_OBJHANDLE) &&
                (engine->GetTypeInfoById(typeId)->GetFlags() & asOBJ_REF))
                memcpy(&value, value, sizeof(value));
            // Reference-type objects arrive as a pointer, so value was replaced above by the
            // object's address before it is copied.
            dictionary->Set(key, value, typeId);
        }

        // Value objects occupy their size, handles and references a pointer, primitives their size.
        if (typeId & asTYPEID_MASK_OBJECT)
        {
            // Advances past the value so the next pair's alignment is computed from the right
            // place; a type id of 0 (a null) still occupies one pointer.
            asITypeInfo* type = engine->GetTypeInfoById(typeId);
            if ((type->GetFlags() & asOBJ_VALUE) && !(typeId & asTYPEID_OBJHANDLE))
                buffer += type->GetSize();
            else
                buffer += sizeof(void*);
        }
        else if (typeId == 0)
            buffer += sizeof(void*);
        else
            buffer += engine->GetSizeOfPrimitiveType(typeId);
    }
    return dictionary;
}

CScriptDictionary::CScriptDictionary(asIScriptEngine* engine) : engine_(engine), refCount_(1) {}

CScriptDictionary::~CScriptDictionary() { DeleteAll(); }

void CScriptDictionary::AddRef() const { asAtomicInc(refCount_); }

// The count reaching zero both destroys the dictionary and frees its memory; the destructor
// releases every stored value first.
void CScriptDictionary::Release() const
{
    if (asAtomicDec(refCount_) == 0)
    {
        CScriptDictionary* self = const_cast<CScriptDictionary*>(this);
        self->~CScriptDictionary();
        asFreeMem(self);
    }
}

CScriptDictionary& CScriptDictionary::operator=(const CScriptDictionary& other)
{
    // Without this check DeleteAll would empty the source before it is copied.
    if (&other == this)
        return *this;
    DeleteAll();
    for (auto it = other.entries_.Begin(); it != other.entries_.End(); ++it)
    {
        const CScriptDictValue& value = it->second_;
        // Each entry is re-stored through Set: a handle passes the address of its pointer so Set
        // takes a new reference, a value object passes the object so Set makes a copy, and a
        // primitive passes its storage and copies its size.
        if (IsObjectTypeId(value.typeId_))
            Set(it->first_, (value.typeId_ & asTYPEID_OBJHANDLE) ? (void*)&value.valueObj_ : value.valueObj_,
                value.typeId_);
        else
            Set(it->first_, const_cast<std::int64_t*>(&value.valueInt_), value.typeId_);
    }
    return *this;
}

// Indexing the map creates a default entry for a new key; Set then replaces whatever the entry
// held.
void CScriptDictionary::Set(const String& key, void* value, int typeId) { entries_[key].Set(engine_, value, typeId); }

// A missing key and a value that cannot be converted both give false.
bool CScriptDictionary::Get(const String& key, void* value, int typeId) const
{
    auto it = entries_.Find(key);
    return it != entries_.End() && it->second_.Get(engine_, value, typeId);
}

void CScriptDictionary::Set(const String& key, const std::int64_t& value) { entries_[key].Set(engine_, value); }

bool CScriptDictionary::Get(const String& key, std::int64_t& value) const { return Get(key, &value, asTYPEID_INT64); }

void CScriptDictionary::Set(const String& key, const double& value) { entries_[key].Set(engine_, value); }

bool CScriptDictionary::Get(const String& key, double& value) const { return Get(key, &value, asTYPEID_DOUBLE); }

bool CScriptDictionary::Exists(const String& key) const { return entries_.Contains(key); }

void CScriptDictionary::Delete(const String& key) { entries_.Erase(key); }

// Each value releases its object through the engine before the entries are dropped.
void CScriptDictionary::DeleteAll()
{
    for (auto it = entries_.Begin(); it != entries_.End(); ++it)
        it->second_.FreeValue();
    entries_.Clear();
}

CScriptArray* CScriptDictionary::GetKeys() const
{
    // Looked up on each call, so the array type comes from the engine as registered at that
    // moment.
    asITypeInfo* arrayType = engine_->GetTypeInfoByDecl("Array<String>");
    CScriptArray* keys = CScriptArray::Create(arrayType, entries_.Size());
    if (!keys)
        return nullptr;
    unsigned index = 0;
    // Keys are written in the map's iteration order, filling the array created with exactly that
    // many elements.
    for (auto it = entries_.Begin(); it != entries_.End(); ++it)
        *static_cast<String*>(keys->At(index++)) = it->first_;
    return keys;
}

// The non-const index adds an empty entry for a missing key, so a script's d["x"] = 5 creates "x".
CScriptDictValue* CScriptDictionary::operator[](const String& key) { return &entries_[key]; }

const CScriptDictValue* CScriptDictionary::operator[](const String& key) const
{
    auto it = entries_.Find(key);
    if (it == entries_.End())
    {
        // The const index cannot create entries, so a missing key raises a script exception and
        // returns null.
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Invalid access to non-existing value");
        return nullptr;
    }
    return &it->second_;
}

namespace
{

CScriptDictionary* DictionaryFactory() { return CScriptDictionary::Create(ActiveEngine()); }
CScriptDictionary* DictionaryListFactory(asBYTE* buffer) { return CScriptDictionary::Create(buffer); }

void DictSetAny(const String& key, void* value, int typeId, CScriptDictionary* dict) { dict->Set(key, value, typeId); }
bool DictGetAny(const String& key, void* value, int typeId, const CScriptDictionary* dict)
{
    return dict->Get(key, value, typeId);
}

void ConstructValue(CScriptDictValue* ptr) { new (ptr) CScriptDictValue(); }
void DestructValue(CScriptDictValue* ptr) { ptr->~CScriptDictValue(); }

// A DictionaryValue built by ConstructValue has no engine yet, so the running script's engine is
// taken; without either, nothing is stored.
CScriptDictValue& ValueAssignAny(void* ref, int typeId, CScriptDictValue* self)
{
    asIScriptEngine* engine = self->engine_ ? self->engine_ : ActiveEngine();
    if (engine)
        self->Set(engine, ref, typeId);
    return *self;
}
CScriptDictValue& ValueAssignDouble(double value, CScriptDictValue* self)
{
    return ValueAssignAny(&value, asTYPEID_DOUBLE, self);
}
CScriptDictValue& ValueAssignInt64(std::int64_t value, CScriptDictValue* self)
{
    return ValueAssignAny(&value, asTYPEID_INT64, self);
}
// A failed Get leaves ref unchanged, so conversions see their defaults: ValueToInt64 on a stored
// String yields 0.
void ValueCast(void* ref, int typeId, CScriptDictValue* self)
{
    asIScriptEngine* engine = self->engine_ ? self->engine_ : ActiveEngine();
    if (engine)
        self->Get(engine, ref, typeId);
}
std::int64_t ValueToInt64(CScriptDictValue* self)
{
    std::int64_t value = 0;
    ValueCast(&value, asTYPEID_INT64, self);
    return value;
}
double ValueToDouble(CScriptDictValue* self)
{
    double value = 0.0;
    ValueCast(&value, asTYPEID_DOUBLE, self);
    return value;
}

}

bool RegisterDictionary(asIScriptEngine* engine)
{
    bool ok = true;
    // Records any failed registration but lets every later one be attempted.
    auto check = [&ok](int result) {
        if (result < 0)
            ok = false;
    };

    // ASHANDLE lets a DictionaryValue take handle assignment through opHndlAssign, storing a
    // handle rather than a copy.
    check(engine->RegisterObjectType("DictionaryValue", sizeof(CScriptDictValue),
        asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_APP_CLASS_CD));
    check(engine->RegisterObjectBehaviour("DictionaryValue", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructValue),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("DictionaryValue", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "DictionaryValue &opHndlAssign(const ?&in)",
        asFUNCTION(ValueAssignAny), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "DictionaryValue &opAssign(const ?&in)",
        asFUNCTION(ValueAssignAny), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "DictionaryValue &opAssign(double)",
        asFUNCTION(ValueAssignDouble), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "DictionaryValue &opAssign(int64)",
        asFUNCTION(ValueAssignInt64), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "void opCast(?&out)", asFUNCTION(ValueCast),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "void opConv(?&out)", asFUNCTION(ValueCast),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "int64 opConv()", asFUNCTION(ValueToInt64),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("DictionaryValue", "double opConv()", asFUNCTION(ValueToDouble),
        asCALL_CDECL_OBJLAST));

    check(engine->RegisterObjectType("Dictionary", sizeof(CScriptDictionary), asOBJ_REF));
    check(engine->RegisterObjectBehaviour("Dictionary", asBEHAVE_FACTORY, "Dictionary@ f()",
        asFUNCTION(DictionaryFactory), asCALL_CDECL));
    // The {String, ?} pattern produces the key, type id and value layout that Create(asBYTE*)
    // walks.
    check(engine->RegisterObjectBehaviour("Dictionary", asBEHAVE_LIST_FACTORY,
        "Dictionary @f(int &in) {repeat {String, ?}}", asFUNCTION(DictionaryListFactory), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour("Dictionary", asBEHAVE_ADDREF, "void f()",
        asMETHOD(CScriptDictionary, AddRef), asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour("Dictionary", asBEHAVE_RELEASE, "void f()",
        asMETHOD(CScriptDictionary, Release), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "Dictionary &opAssign(const Dictionary &in)",
        asMETHOD(CScriptDictionary, operator=), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "void Set(const String &in, const ?&in)", asFUNCTION(DictSetAny),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("Dictionary", "bool Get(const String &in, ?&out) const", asFUNCTION(DictGetAny),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("Dictionary", "void Set(const String &in, const int64&in)",
        asMETHODPR(CScriptDictionary, Set, (const String&, const std::int64_t&), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "bool Get(const String &in, int64&out) const",
        asMETHODPR(CScriptDictionary, Get, (const String&, std::int64_t&) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "void Set(const String &in, const double&in)",
        asMETHODPR(CScriptDictionary, Set, (const String&, const double&), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "bool Get(const String &in, double&out) const",
        asMETHODPR(CScriptDictionary, Get, (const String&, double&) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "bool Exists(const String &in) const",
        asMETHOD(CScriptDictionary, Exists), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "bool get_empty() const", asMETHOD(CScriptDictionary, IsEmpty),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "uint get_length() const", asMETHOD(CScriptDictionary, GetSize),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "void Erase(const String &in)",
        asMETHOD(CScriptDictionary, Delete), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "void Clear()", asMETHOD(CScriptDictionary, DeleteAll),
        asCALL_THISCALL));
    // Returns a new array holding one reference for the script, or null when Array<String> cannot
    // be created.
    check(engine->RegisterObjectMethod("Dictionary", "Array<String> @get_keys() const",
        asMETHOD(CScriptDictionary, GetKeys), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "DictionaryValue &opIndex(const String &in)",
        asMETHODPR(CScriptDictionary, operator[], (const String&), CScriptDictValue*), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Dictionary", "const DictionaryValue &opIndex(const String &in) const",
        asMETHODPR(CScriptDictionary, operator[], (const String&) const, const CScriptDictValue*), asCALL_THISCALL));
    return ok;
}

}
