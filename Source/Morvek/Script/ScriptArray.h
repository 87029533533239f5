// The script template type "Array<T>".
#pragma once

#include <angelscript.h>

namespace Morvek
{

/// Elements of one script type: primitives inline, handles and objects as pointers.
class CScriptArray
{
public:
    /// Create an empty array, or one of length default elements. Null on failure (a script exception is set).
    static CScriptArray* Create(asITypeInfo* arrayType, unsigned length = 0);
    /// Create an array of length elements, each set to the value at defaultValue.
    static CScriptArray* Create(asITypeInfo* arrayType, unsigned length, void* defaultValue);
    /// Create an array from a script initialisation list.
    static CScriptArray* CreateFromList(asITypeInfo* arrayType, void* listBuffer);

    void AddRef() const;
    void Release() const;

    asITypeInfo* GetArrayObjectType() const { return objType_; }
    int GetElementTypeId() const { return subTypeId_; }
    /// Number of elements.
    unsigned GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }
    /// Number of elements that fit before the buffer must grow.
    unsigned GetCapacity() const;

    void Reserve(unsigned capacity);
    void Resize(unsigned length);
    void Clear();

    /// Address of element index (the object itself for object elements); null and "Index out of bounds"
    /// when out of range.
    void* At(unsigned index);
    const void* At(unsigned index) const;
    /// Copy the value at value (an object, a handle slot or a primitive) into element index.
    void SetValue(unsigned index, void* value);

    CScriptArray& operator=(const CScriptArray& other);
    bool operator==(const CScriptArray& other) const;

    void InsertAt(unsigned index, void* value);
    void RemoveAt(unsigned index);
    void InsertLast(void* value);
    void RemoveLast();
    void SortAsc();
    void SortAsc(unsigned start, unsigned count);
    void SortDesc();
    void SortDesc(unsigned start, unsigned count);
    void Sort(unsigned start, unsigned count, bool ascending);
    void Reverse();
    int Find(void* value) const;
    int Find(unsigned start, void* value) const;
    int FindByRef(void* ref) const;
    int FindByRef(unsigned start, void* ref) const;

    CScriptArray(const CScriptArray&) = delete;

protected:
    struct Buffer;
    struct Cache;
    class CallContext;

    explicit CScriptArray(asITypeInfo* arrayType);
    virtual ~CScriptArray();

    bool Init(unsigned length);
    bool CheckMaxSize(unsigned length) const;
    Buffer* AllocateBuffer(unsigned capacity) const;
    void Construct(Buffer* buffer, unsigned start, unsigned end);
    void Destruct(Buffer* buffer, unsigned start, unsigned end);
    /// Grow or shrink by delta elements at index at.
    void Resize(long long delta, unsigned at);
    void Precache();
    /// Element address inside the buffer, without checks.
    unsigned char* Slot(unsigned index) const;
    /// What comparisons receive for an element: the object for object and handle elements, else the slot.
    const void* Comparand(const void* slot) const;
    bool Less(const void* a, const void* b, bool ascending, CallContext& call) const;
    bool Equals(const void* a, const void* b, CallContext& call) const;
    bool HasEqualityOrRaise() const;

    mutable int refCount_;
    asITypeInfo* objType_;
    Buffer* buffer_;
    unsigned elementSize_;
    int subTypeId_;
};

/// Register "Array<T>" as the default array type. Returns false when the engine refused any registration.
bool RegisterArray(asIScriptEngine* engine);

}
