// The script types "Dictionary" and "DictionaryValue".
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/String.h>

#include <angelscript.h>

#include <cstdint>

namespace Morvek
{

class CScriptArray;

/// A value of any script type: a 64-bit number, a double or an object pointer with its type id.
class CScriptDictValue
{
public:
    CScriptDictValue();
    CScriptDictValue(const CScriptDictValue& other) = delete;
    CScriptDictValue(CScriptDictValue&& other) noexcept;
    ~CScriptDictValue();
    CScriptDictValue& operator=(const CScriptDictValue& other) = delete;
    CScriptDictValue& operator=(CScriptDictValue&& other) noexcept;

    /// Store a copy of the value at value (an object, a handle slot or a primitive) of the type id.
    void Set(asIScriptEngine* engine, void* value, int typeId);
    void Set(asIScriptEngine* engine, std::int64_t value);
    void Set(asIScriptEngine* engine, double value);
    /// Read the value as the type id into value; false when it cannot be read so (value untouched).
    bool Get(asIScriptEngine* engine, void* value, int typeId) const;
    /// Release the stored object or handle, if any.
    void FreeValue();

    int GetTypeId() const { return typeId_; }
    /// The stored object (objects and handles) or the address of the stored number.
    const void* GetAddressOfValue() const;

    union
    {
        std::int64_t valueInt_;
        double valueFlt_;
        void* valueObj_;
    };
    int typeId_;
    /// The engine that owns the stored object; freeing needs no running script.
    asIScriptEngine* engine_;
};

/// A map from String keys to values of any script type, in insertion order.
class CScriptDictionary
{
public:
    static CScriptDictionary* Create(asIScriptEngine* engine);
    /// Create from a script initialisation list of key and value pairs.
    static CScriptDictionary* Create(asBYTE* listBuffer);

    void AddRef() const;
    void Release() const;

    CScriptDictionary& operator=(const CScriptDictionary& other);

    void Set(const String& key, void* value, int typeId);
    bool Get(const String& key, void* value, int typeId) const;
    void Set(const String& key, const std::int64_t& value);
    bool Get(const String& key, std::int64_t& value) const;
    void Set(const String& key, const double& value);
    bool Get(const String& key, double& value) const;
    bool Exists(const String& key) const;
    bool IsEmpty() const { return entries_.Empty(); }
    unsigned GetSize() const { return entries_.Size(); }
    void Delete(const String& key);
    void DeleteAll();
    /// New "Array<String>" of the keys in insertion order.
    CScriptArray* GetKeys() const;
    /// The key's value record, inserted empty when missing.
    CScriptDictValue* operator[](const String& key);
    /// The key's value record; null and "Invalid access to non-existing value" when missing.
    const CScriptDictValue* operator[](const String& key) const;

    asIScriptEngine* GetEngine() const { return engine_; }

    CScriptDictionary(const CScriptDictionary&) = delete;

protected:
    explicit CScriptDictionary(asIScriptEngine* engine);
    virtual ~CScriptDictionary();

    asIScriptEngine* engine_;
    mutable int refCount_;
    HashMap<String, CScriptDictValue> entries_;
};

/// Register "DictionaryValue" and "Dictionary". Returns false when the engine refused any registration.
bool RegisterDictionary(asIScriptEngine* engine);

}
