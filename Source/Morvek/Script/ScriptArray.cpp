/*
 * Implements the script type Array<T> as a reference-counted object whose elements sit in one heap
 * block behind an 8-byte header: inline bytes for primitives, pointers for handles and for value
 * or reference objects. The factories build and fill an array, and insertion, removal, clearing
 * and length changes all go through Resize(delta, at). Sort, Find and equality call the subtype's
 * opCmp or opEquals, which Precache finds once per template instance and keeps as type user data;
 * the script calls they make run through a CallContext for the length of one operation. Errors
 * become script exceptions on the active context, and RegisterArray binds all of it to the engine.
 */
#include <Morvek/Script/GenericCall.h>
#include <Morvek/Script/ScriptArray.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace Morvek
{

namespace
{

// User data id under which each template instance keeps its comparison methods.
constexpr asPWORD ARRAY_CACHE = 1000;
// Largest byte count the element area may reach.
constexpr unsigned MAX_ARRAY_BYTES = 0xFFFFFFF4u;

// Code stored for a comparison kind that several methods qualify for, and for one that none does.
constexpr int MULTIPLE_MATCHES = asMULTIPLE_FUNCTIONS;
constexpr int NO_MATCH = asNO_FUNCTION;

// Only a running script receives the message. With no active context the error is dropped, and
// callers that test the context state, such as Create, see no exception and carry on.
void RaiseException(const char* message)
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(message);
}

bool IsObjectTypeId(int typeId) { return (typeId & asTYPEID_MASK_OBJECT) != 0; }
// Handles passed by reference may lie on the script stack, which is only 4-byte aligned.
void* ReadPointer(const void* address)
{
    void* value;
    memcpy(&value, address, sizeof(value));
    return value;
}
bool IsHandleTypeId(int typeId) { return (typeId & asTYPEID_OBJHANDLE) != 0; }

}

// Header and elements share one asAllocMem block; the two 32-bit counts make the header 8 bytes.
struct CScriptArray::Buffer
{
    // Number of slots allocated; numElements_ is never larger.
    asDWORD capacity_;
    asDWORD numElements_;
    // Elements start 8 bytes in, so 64-bit values and pointers stay aligned.
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this) + sizeof(Buffer); }
};

// One per template instance, shared by every array of that type and built by Precache.
struct CScriptArray::Cache
{
    asIScriptFunction* cmpFunc_;
    asIScriptFunction* eqFunc_;
    // Zero while Precache scans. Afterwards it is nonzero exactly when no single method was
    // chosen: MULTIPLE_MATCHES or NO_MATCH.
    int cmpReturnCode_;
    int eqReturnCode_;
    // Whether the method takes its argument as a handle rather than by reference.
    bool cmpByHandle_;
    bool eqByHandle_;
};

// A context for the script calls of one comparing operation: the running context pushed for a nested call,
// or one borrowed from the engine when no script of the engine is running.
class CScriptArray::CallContext
{
public:
    explicit CallContext(asIScriptEngine* engine) : engine_(engine) {}
    // Undoes Get: a pushed state is popped, then an abort or the saved exception is passed on to
    // the outer script; a borrowed context goes back to the engine.
    ~CallContext()
    {
        if (!context_)
            return;
        if (pushed_)
        {
            // Read before PopState, because popping restores the outer call's state.
            const asEContextState state = context_->GetState();
            context_->PopState();
            if (state == asEXECUTION_ABORTED)
                context_->Abort();
            else if (!exception_.empty())
                context_->SetException(exception_.c_str());
        }
        else
            engine_->ReturnContext(context_);
    }

    /// The context to call through, or null when no call can be made (nesting too deep).
    asIScriptContext* Get()
    {
        // Resolved once per operation: later calls reuse the context, and after a failure they
        // keep returning null without retrying.
        if (context_ || failed_)
            return context_;
        asIScriptContext* active = asGetActiveContext();
        // Only a context of the same engine can nest the call; otherwise, or when nothing runs, a
        // context is borrowed.
        if (active && active->GetEngine() == engine_)
        {
            if (active->PushState() >= 0)
            {
                context_ = active;
                pushed_ = true;
            }
            else
            {
                // Borrowing a fresh context here would let the nesting, and with it the native stack, grow
                // without bound: stop the running script instead.
                failed_ = true;
                if (active->GetState() == asEXECUTION_ACTIVE)
                    active->SetException("Too many nested calls");
            }
        }
        else
            context_ = engine_->RequestContext();
        if (!context_)
            failed_ = true;
        return context_;
    }

    bool Failed() const { return failed_; }

    /// Take note of how a call ended. An exception in a nested call is raised again in the calling
    /// script once the operation ends, so that it is neither lost nor repeated for every element.
    bool Finished(int result)
    {
        // Only a pushed context keeps the exception. With a borrowed context a failed call just
        // counts as unfinished, failed_ stays false, and the operation goes on to the next
        // elements.
        if (result == asEXECUTION_EXCEPTION && pushed_)
        {
            const char* text = context_->GetExceptionString();
            exception_ = text ? text : "";
            failed_ = true;
        }
        return result == asEXECUTION_FINISHED;
    }

private:
    std::string exception_;
    asIScriptEngine* engine_;
    asIScriptContext* context_ = nullptr;
    bool pushed_ = false;
    bool failed_ = false;
};

namespace
{

// Call a comparison method of a on b; false when the call did not finish.
int CallComparison(asIScriptContext* context, asIScriptFunction* func, bool byHandle, const void* a, const void* b)
{
    // A negative Prepare code is passed back as the result; it never equals asEXECUTION_FINISHED,
    // so Finished treats it as a failed call.
    const int result = context->Prepare(func);
    if (result < 0)
        return result;
    // a becomes the method's object; b is passed by handle or by address, following the signature
    // Precache cached.
    context->SetObject(const_cast<void*>(a));
    if (byHandle)
        context->SetArgObject(0, const_cast<void*>(b));
    else
        context->SetArgAddress(0, const_cast<void*>(b));
    return context->Execute();
}

}

// Init reports oversize and out-of-memory only as exceptions, so the exception state is tested
// rather than its bool. Inside a script a failure frees the array and returns null; with no script
// running the array is returned without a buffer and reads as length zero.
CScriptArray* CScriptArray::Create(asITypeInfo* arrayType, unsigned length)
{
    void* memory = asAllocMem(sizeof(CScriptArray));
    if (!memory)
    {
        RaiseException("Out of memory");
        return nullptr;
    }
    CScriptArray* array = new (memory) CScriptArray(arrayType);
    array->Init(length);
    asIScriptContext* context = asGetActiveContext();
    if (context && context->GetState() == asEXECUTION_EXCEPTION)
    {
        array->Release();
        return nullptr;
    }
    return array;
}

CScriptArray* CScriptArray::Create(asITypeInfo* arrayType, unsigned length, void* defaultValue)
{
    // Each slot is filled through SetValue, so value objects are copy-assigned and every handle
    // slot adds its own reference; slots whose object could not be created are skipped.
    CScriptArray* array = Create(arrayType, length);
    if (!array)
        return nullptr;
    for (unsigned i = 0; i < array->GetLength(); ++i)
        array->SetValue(i, defaultValue);
    asIScriptContext* context = asGetActiveContext();
    if (context && context->GetState() == asEXECUTION_EXCEPTION)
    {
        array->Release();
        return nullptr;
    }
    return array;
}

CScriptArray* CScriptArray::CreateFromList(asITypeInfo* arrayType, void* listBuffer)
{
    void* memory = asAllocMem(sizeof(CScriptArray));
    if (!memory)
    {
        RaiseException("Out of memory");
        return nullptr;
    }
    CScriptArray* array = new (memory) CScriptArray(arrayType);

    // The list buffer is a 32-bit count followed by the items.
    asUINT length;
    memcpy(&length, listBuffer, sizeof(length));
    unsigned char* items = static_cast<unsigned char*>(listBuffer) + sizeof(asUINT);
    asIScriptEngine* engine = arrayType->GetEngine();
    const int subTypeId = array->subTypeId_;

    // Primitives are copied as raw bytes, elementSize_ apart.
    if (!IsObjectTypeId(subTypeId))
    {
        // buffer_ stays null when either step fails; the exception check below then frees the
        // array.
        if (array->CheckMaxSize(length) && (array->buffer_ = array->AllocateBuffer(length)))
        {
            array->buffer_->numElements_ = length;
            memcpy(array->buffer_->Data(), items, (size_t)length * array->elementSize_);
        }
    }
    else if (IsHandleTypeId(subTypeId) || (arrayType->GetSubType()->GetFlags() & asOBJ_REF))
    {
        // The list holds pointers; the array takes over their references and the list forgets them.
        if (array->CheckMaxSize(length) && (array->buffer_ = array->AllocateBuffer(length)))
        {
            array->buffer_->numElements_ = length;
            memcpy(array->buffer_->Data(), items, (size_t)length * sizeof(void*));
            memset(items, 0, (size_t)length * sizeof(void*));
        }
    }
    else
    {
        // Value objects lie in the list back to back; the engine destroys the list's own copies.
        if (array->Init(length))
        {
            // Value objects in the list are spaced by the subtype's size, while elementSize_ here
            // is pointer size.
            asITypeInfo* subType = arrayType->GetSubType();
            const asUINT stride = subType->GetSize();
            for (asUINT i = 0; i < length; ++i)
            {
                void* element = array->At(i);
                if (element)
                    engine->AssignScriptObject(element, items + (size_t)i * stride, subType);
            }
        }
    }

    // Same exception check as Create, for oversize, out of memory or a failed assignment.
    asIScriptContext* context = asGetActiveContext();
    if (context && context->GetState() == asEXECUTION_EXCEPTION)
    {
        array->Release();
        return nullptr;
    }
    return array;
}

// refCount_ starts at 1 for the caller of the factory.
CScriptArray::CScriptArray(asITypeInfo* arrayType) :
    refCount_(1),
    objType_(arrayType),
    buffer_(nullptr),
    elementSize_(0),
    subTypeId_(arrayType->GetSubTypeId())
{
    // The type reference is held for the array's lifetime and released in the destructor.
    objType_->AddRef();
    // Runs before any comparison, so Sort, Find and == can rely on the cache for object subtypes.
    Precache();
    // Handle and object elements are stored as pointers, so they take pointer size.
    if (IsObjectTypeId(subTypeId_))
        elementSize_ = sizeof(void*);
    else
        elementSize_ = objType_->GetEngine()->GetSizeOfPrimitiveType(subTypeId_);
}

// Every element is released through Destruct before the block itself is freed.
CScriptArray::~CScriptArray()
{
    if (buffer_)
    {
        Destruct(buffer_, 0, buffer_->numElements_);
        asFreeMem(buffer_);
    }
    objType_->Release();
}

// Construct gives the new slots their start values: created objects for value and reference
// subtypes, zero bytes (null handles, zero numbers) for the rest.
bool CScriptArray::Init(unsigned length)
{
    if (!CheckMaxSize(length))
        return false;
    buffer_ = AllocateBuffer(length);
    if (!buffer_)
        return false;
    buffer_->numElements_ = length;
    Construct(buffer_, 0, length);
    return true;
}

void CScriptArray::AddRef() const { asAtomicInc(refCount_); }

// The last release runs the destructor by hand and frees with asFreeMem, mirroring the placement
// new in Create.
void CScriptArray::Release() const
{
    if (asAtomicDec(refCount_) == 0)
    {
        CScriptArray* self = const_cast<CScriptArray*>(this);
        self->~CScriptArray();
        asFreeMem(self);
    }
}

unsigned CScriptArray::GetLength() const { return buffer_ ? buffer_->numElements_ : 0; }

unsigned CScriptArray::GetCapacity() const { return buffer_ ? buffer_->capacity_ : 0; }

// Caps the element area at MAX_ARRAY_BYTES: 4-byte elements allow up to 0x3FFFFFFD, 8-byte ones
// 0x1FFFFFFE. With the 8-byte header the block stays within 32 bits.
bool CScriptArray::CheckMaxSize(unsigned length) const
{
    if (elementSize_ && length > MAX_ARRAY_BYTES / elementSize_)
    {
        RaiseException("Too large array size");
        return false;
    }
    return true;
}

CScriptArray::Buffer* CScriptArray::AllocateBuffer(unsigned capacity) const
{
    // The product is taken in 64 bits so a large capacity times the element size cannot wrap
    // before the allocation.
    const std::uint64_t bytes = sizeof(Buffer) + (std::uint64_t)capacity * elementSize_;
    Buffer* buffer = static_cast<Buffer*>(asAllocMem((size_t)bytes));
    if (!buffer)
    {
        RaiseException("Out of memory");
        return nullptr;
    }
    buffer->capacity_ = capacity;
    buffer->numElements_ = 0;
    return buffer;
}

// No bounds check: callers need a buffer and an index below its capacity.
unsigned char* CScriptArray::Slot(unsigned index) const { return buffer_->Data() + (size_t)index * elementSize_; }

// Fills slots [start, end) of the given buffer, which may be a new buffer not yet installed.
void CScriptArray::Construct(Buffer* buffer, unsigned start, unsigned end)
{
    unsigned char* first = buffer->Data() + (size_t)start * elementSize_;
    if (IsObjectTypeId(subTypeId_) && !IsHandleTypeId(subTypeId_))
    {
        asIScriptEngine* engine = objType_->GetEngine();
        asITypeInfo* subType = objType_->GetSubType();
        void** slots = reinterpret_cast<void**>(first);
        for (unsigned i = 0; i < end - start; ++i)
        {
            slots[i] = engine->CreateScriptObject(subType);
            if (!slots[i])
            {
                // Whatever could not be made stays null.
                memset(slots + i, 0, sizeof(void*) * (end - start - i));
                return;
            }
        }
    }
    else
        memset(first, 0, (size_t)(end - start) * elementSize_);
}

// Releases the objects or handles in [start, end), skipping null slots; primitives need nothing.
// numElements_ is left to the caller.
void CScriptArray::Destruct(Buffer* buffer, unsigned start, unsigned end)
{
    if (!IsObjectTypeId(subTypeId_))
        return;
    asIScriptEngine* engine = objType_->GetEngine();
    asITypeInfo* subType = objType_->GetSubType();
    void** slots = reinterpret_cast<void**>(buffer->Data() + (size_t)start * elementSize_);
    for (unsigned i = 0; i < end - start; ++i)
    {
        if (slots[i])
            engine->ReleaseScriptObject(slots[i], subType);
    }
}

// Negative delta removes -delta elements starting at at; positive delta inserts delta new elements
// before at.
void CScriptArray::Resize(long long delta, unsigned at)
{
    const unsigned length = GetLength();
    if (delta < 0)
    {
        // Clamped to the elements there are: length 5, delta -3, at 4 gives at = 2, so elements 2
        // to 4 are removed.
        if (-delta > (long long)length)
            delta = -(long long)length;
        if ((long long)at > (long long)length + delta)
            at = (unsigned)(length + delta);
    }
    else if (delta > 0)
    {
        // Summed in 64 bits, so a sum beyond 32 bits raises here instead of wrapping; CheckMaxSize
        // raises its own message for the rest.
        const std::uint64_t newLength = (std::uint64_t)length + (std::uint64_t)delta;
        if (newLength > 0xffffffffu || !CheckMaxSize((unsigned)newLength))
        {
            if (newLength > 0xffffffffu)
                RaiseException("Too large array size");
            return;
        }
        // An insert position past the end becomes an append.
        if (at > length)
            at = length;
    }
    else
        return;

    const unsigned newLength = (unsigned)(length + delta);
    // Only growth reaches this branch, since removal never raises the length above the capacity.
    if (newLength > GetCapacity())
    {
        // Geometric growth keeps repeated appends linear; scripts cannot observe the spare room.
        std::uint64_t capacity = (std::uint64_t)GetCapacity() + GetCapacity() / 2;
        if (capacity < newLength)
            capacity = newLength;
        // CheckMaxSize already accepted newLength, so the cap never drops below it.
        const unsigned maxLength = MAX_ARRAY_BYTES / elementSize_;
        if (capacity > maxLength)
            capacity = maxLength;
        Buffer* newBuffer = AllocateBuffer((unsigned)capacity);
        if (!newBuffer)
            return;
        newBuffer->numElements_ = newLength;
        if (buffer_)
        {
            // Moving the bytes moves the pointers' ownership too, which is why the old block is
            // freed below without Destruct.
            memcpy(newBuffer->Data(), buffer_->Data(), (size_t)at * elementSize_);
            // Example: length 4, one insert at 2 copies slots 0 to 1 in place and slots 2 to 3 up
            // to 3 to 4, leaving slot 2 for Construct.
            memcpy(newBuffer->Data() + ((size_t)at + delta) * elementSize_, buffer_->Data() + (size_t)at * elementSize_,
                (size_t)(length - at) * elementSize_);
        }
        Construct(newBuffer, at, (unsigned)(at + delta));
        if (buffer_)
            asFreeMem(buffer_);
        buffer_ = newBuffer;
    }
    else if (delta < 0)
    {
        // end is one past the last removed slot; those elements are released before memmove writes
        // over them.
        const unsigned end = (unsigned)(at - delta);
        Destruct(buffer_, at, end);
        memmove(Slot(at), Slot(end), (size_t)(length - end) * elementSize_);
        buffer_->numElements_ = newLength;
    }
    else
    {
        // The tail moves up first so Construct fills the gap it leaves; memmove because the ranges
        // overlap.
        memmove(Slot((unsigned)(at + delta)), Slot(at), (size_t)(length - at) * elementSize_);
        Construct(buffer_, at, (unsigned)(at + delta));
        buffer_->numElements_ = newLength;
    }
}

// Resizes at the end: length 3 to 5 is Resize(2, 3), length 5 to 3 is Resize(-2, 3).
void CScriptArray::Resize(unsigned length)
{
    if (!CheckMaxSize(length))
        return;
    Resize((long long)length - GetLength(), GetLength());
}

void CScriptArray::Clear() { Resize(0u); }

// Never shrinks and leaves the length as it is; elements move bytewise together with their
// references.
void CScriptArray::Reserve(unsigned capacity)
{
    if (capacity <= GetCapacity() || !CheckMaxSize(capacity))
        return;
    Buffer* newBuffer = AllocateBuffer(capacity);
    if (!newBuffer)
        return;
    if (buffer_)
    {
        newBuffer->numElements_ = buffer_->numElements_;
        memcpy(newBuffer->Data(), buffer_->Data(), (size_t)buffer_->numElements_ * elementSize_);
        asFreeMem(buffer_);
    }
    buffer_ = newBuffer;
}

void* CScriptArray::At(unsigned index) { return const_cast<void*>(static_cast<const CScriptArray*>(this)->At(index)); }

// Value-object elements return the object their slot points to; handles and primitives return the
// slot address. Null means out of range, or an object that could not be created.
const void* CScriptArray::At(unsigned index) const
{
    if (!buffer_ || index >= buffer_->numElements_)
    {
        RaiseException("Index out of bounds");
        return nullptr;
    }
    if (IsObjectTypeId(subTypeId_) && !IsHandleTypeId(subTypeId_))
        return *reinterpret_cast<void**>(Slot(index));
    return Slot(index);
}

// value is the address of a T; for handle elements it is the address of the handle, hence
// ReadPointer.
void CScriptArray::SetValue(unsigned index, void* value)
{
    void* element = At(index);
    if (!element)
        return;
    if (IsHandleTypeId(subTypeId_))
    {
        void** slot = static_cast<void**>(element);
        void* old = *slot;
        void* handle = ReadPointer(value);
        *slot = handle;
        // The new reference is added before the old one is released, so assigning an element its
        // own handle again cannot free the object in between.
        if (handle)
            objType_->GetEngine()->AddRefScriptObject(handle, objType_->GetSubType());
        if (old)
            objType_->GetEngine()->ReleaseScriptObject(old, objType_->GetSubType());
    }
    else if (IsObjectTypeId(subTypeId_))
        objType_->GetEngine()->AssignScriptObject(element, value, objType_->GetSubType());
    else
        memcpy(element, value, elementSize_);
}

// Self-assignment and a different array type leave the array unchanged.
CScriptArray& CScriptArray::operator=(const CScriptArray& other)
{
    if (&other == this || other.objType_ != objType_)
        return *this;
    Resize(other.GetLength());
    // Resize can fail, so only the elements both arrays have are copied.
    const unsigned length = GetLength() < other.GetLength() ? GetLength() : other.GetLength();
    for (unsigned i = 0; i < length; ++i)
    {
        if (IsObjectTypeId(subTypeId_) && !IsHandleTypeId(subTypeId_))
        {
            void* dst = *reinterpret_cast<void**>(Slot(i));
            void* src = *reinterpret_cast<void**>(other.Slot(i));
            // Slots whose object could not be created are skipped.
            if (dst && src)
                objType_->GetEngine()->AssignScriptObject(dst, src, objType_->GetSubType());
        }
        else
            SetValue(i, other.Slot(i));
    }
    return *this;
}

// Chooses the opCmp and opEquals the comparisons use, once per template instance; primitives need
// none.
void CScriptArray::Precache()
{
    if (!IsObjectTypeId(subTypeId_))
        return;
    // Checked without the lock for speed and again under it, since another thread may have built
    // the cache in between.
    if (objType_->GetUserData(ARRAY_CACHE))
        return;

    asAcquireExclusiveLock();
    if (objType_->GetUserData(ARRAY_CACHE))
    {
        asReleaseExclusiveLock();
        return;
    }
    Cache* cache = static_cast<Cache*>(asAllocMem(sizeof(Cache)));
    if (!cache)
    {
        asReleaseExclusiveLock();
        RaiseException("Out of memory");
        return;
    }
    memset(cache, 0, sizeof(Cache));

    const int ignoredBits = asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST;
    // For an array of const handles only const methods with const parameters qualify.
    const bool mustBeConst = (subTypeId_ & asTYPEID_HANDLETOCONST) != 0;
    asITypeInfo* subType = objType_->GetEngine()->GetTypeInfoById(subTypeId_);
    for (asUINT i = 0; subType && i < subType->GetMethodCount(); ++i)
    {
        asIScriptFunction* func = subType->GetMethodByIndex(i);
        // Candidates take exactly one argument.
        if (func->GetParamCount() != 1 || (mustBeConst && !func->IsReadOnly()))
            continue;
        asDWORD flags = 0;
        const int returnTypeId = func->GetReturnTypeId(&flags);
        // Only methods that return by value qualify.
        if (flags != asTM_NONE)
            continue;
        const bool isCmp = strcmp(func->GetName(), "opCmp") == 0 && returnTypeId == asTYPEID_INT32;
        const bool isEq = strcmp(func->GetName(), "opEquals") == 0 && returnTypeId == asTYPEID_BOOL;
        if (!isCmp && !isEq)
            continue;

        int paramTypeId = 0;
        func->GetParam(0, &paramTypeId, &flags);
        // The parameter must be the element type, whatever its handle bits.
        if ((paramTypeId & ~ignoredBits) != (subTypeId_ & ~ignoredBits))
            continue;
        bool byHandle = false;
        // An &in reference or a handle passed by value is accepted; &out and &inout parameters are
        // not.
        if (flags & asTM_INREF)
        {
            if ((paramTypeId & asTYPEID_OBJHANDLE) || (mustBeConst && !(flags & asTM_CONST)))
                continue;
        }
        else if (paramTypeId & asTYPEID_OBJHANDLE)
        {
            if (mustBeConst && !(paramTypeId & asTYPEID_HANDLETOCONST))
                continue;
            byHandle = true;
        }
        else
            continue;

        if (isCmp)
        {
            // A second qualifying method cancels the first. The nonzero code then keeps any later
            // match from being picked.
            if (cache->cmpFunc_ || cache->cmpReturnCode_)
            {
                cache->cmpFunc_ = nullptr;
                cache->cmpReturnCode_ = MULTIPLE_MATCHES;
            }
            else
            {
                cache->cmpFunc_ = func;
                cache->cmpByHandle_ = byHandle;
            }
        }
        else
        {
            if (cache->eqFunc_ || cache->eqReturnCode_)
            {
                cache->eqFunc_ = nullptr;
                cache->eqReturnCode_ = MULTIPLE_MATCHES;
            }
            else
            {
                cache->eqFunc_ = func;
                cache->eqByHandle_ = byHandle;
            }
        }
    }
    // Neither method found: the code records that there was none.
    if (!cache->eqFunc_ && !cache->eqReturnCode_)
        cache->eqReturnCode_ = NO_MATCH;
    if (!cache->cmpFunc_ && !cache->cmpReturnCode_)
        cache->cmpReturnCode_ = NO_MATCH;

    // Published only once it is complete, while the lock is still held.
    objType_->SetUserData(cache, ARRAY_CACHE);
    asReleaseExclusiveLock();
}

// Turns a slot into the value Less and Equals compare: the stored pointer for handle and object
// elements, the slot itself for primitives.
const void* CScriptArray::Comparand(const void* slot) const
{
    if (IsObjectTypeId(subTypeId_))
        return *static_cast<void* const*>(slot);
    return slot;
}

bool CScriptArray::Less(const void* a, const void* b, bool ascending, CallContext& call) const
{
    // Descending order swaps the operands, so the test becomes b < a.
    if (!ascending)
    {
        const void* swap = a;
        a = b;
        b = swap;
    }
    if (!IsObjectTypeId(subTypeId_))
    {
        switch (subTypeId_)
        {
// bool is compared as one unsigned byte, and enums fall to the 32-bit signed default.
#define COMPARE(T) return *static_cast<const T*>(a) < *static_cast<const T*>(b)
        case asTYPEID_BOOL:
            COMPARE(std::uint8_t);
        case asTYPEID_INT8:
            COMPARE(std::int8_t);
        case asTYPEID_UINT8:
            COMPARE(std::uint8_t);
        case asTYPEID_INT16:
            COMPARE(std::int16_t);
        case asTYPEID_UINT16:
            COMPARE(std::uint16_t);
        case asTYPEID_INT32:
            COMPARE(std::int32_t);
        case asTYPEID_UINT32:
            COMPARE(std::uint32_t);
        case asTYPEID_INT64:
            COMPARE(std::int64_t);
        case asTYPEID_UINT64:
            COMPARE(std::uint64_t);
        case asTYPEID_FLOAT:
            COMPARE(float);
        case asTYPEID_DOUBLE:
            COMPARE(double);
        default:
            COMPARE(std::int32_t); // enums
#undef COMPARE
        }
    }

    const void* objA = *static_cast<void* const*>(a);
    const void* objB = *static_cast<void* const*>(b);
    // A null handle counts as less than anything, another null included.
    if (IsHandleTypeId(subTypeId_))
    {
        if (!objA)
            return true;
        if (!objB)
            return false;
    }
    // A value object that could not be created is never less than another.
    if (!objA || !objB)
        return false;
    const Cache* cache = static_cast<const Cache*>(objType_->GetUserData(ARRAY_CACHE));
    // Without a method or a usable context the answer is false, so the element stays where it is.
    asIScriptContext* context = cache && cache->cmpFunc_ ? call.Get() : nullptr;
    if (!context || !call.Finished(CallComparison(context, cache->cmpFunc_, cache->cmpByHandle_, objA, objB)))
        return false;
    // A negative opCmp result puts a before b.
    return (int)context->GetReturnDWord() < 0;
}

bool CScriptArray::Equals(const void* a, const void* b, CallContext& call) const
{
    if (!IsObjectTypeId(subTypeId_))
    {
        switch (subTypeId_)
        {
// Equal widths are compared as unsigned, since signedness does not change equality; float and
// double use floating comparison.
#define COMPARE(T) return *static_cast<const T*>(a) == *static_cast<const T*>(b)
        case asTYPEID_BOOL:
        case asTYPEID_INT8:
        case asTYPEID_UINT8:
            COMPARE(std::uint8_t);
        case asTYPEID_INT16:
        case asTYPEID_UINT16:
            COMPARE(std::uint16_t);
        case asTYPEID_INT64:
        case asTYPEID_UINT64:
            COMPARE(std::uint64_t);
        case asTYPEID_FLOAT:
            COMPARE(float);
        case asTYPEID_DOUBLE:
            COMPARE(double);
        default:
            COMPARE(std::uint32_t); // int32, uint32 and enums
#undef COMPARE
        }
    }

    // The same object, or two null handles, counts as equal without a script call.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const Cache* cache = static_cast<const Cache*>(objType_->GetUserData(ARRAY_CACHE));
    if (!cache)
        return false;
    // opEquals is preferred; opCmp is the fallback, with zero meaning equal.
    if (cache->eqFunc_)
    {
        asIScriptContext* context = call.Get();
        if (!context || !call.Finished(CallComparison(context, cache->eqFunc_, cache->eqByHandle_, a, b)))
            return false;
        return context->GetReturnByte() != 0;
    }
    if (cache->cmpFunc_)
    {
        asIScriptContext* context = call.Get();
        if (!context || !call.Finished(CallComparison(context, cache->cmpFunc_, cache->cmpByHandle_, a, b)))
            return false;
        return (int)context->GetReturnDWord() == 0;
    }
    return false;
}

bool CScriptArray::operator==(const CScriptArray& other) const
{
    if (objType_ != other.objType_ || GetLength() != other.GetLength())
        return false;
    CallContext call(objType_->GetEngine());
    for (unsigned i = 0; i < GetLength(); ++i)
    {
        // Failed is tested after each element, so a script exception ends the comparison instead
        // of being repeated.
        if (!Equals(Comparand(Slot(i)), other.Comparand(other.Slot(i)), call) || call.Failed())
            return false;
    }
    return true;
}

// index equal to the length appends.
void CScriptArray::InsertAt(unsigned index, void* value)
{
    if (index > GetLength())
    {
        RaiseException("Index out of bounds");
        return;
    }
    const unsigned before = GetLength();
    Resize(1, index);
    // Resize gives no status, so a length that did not change means it failed and the value has no
    // slot.
    if (GetLength() != before)
        SetValue(index, value);
}

void CScriptArray::RemoveAt(unsigned index)
{
    if (index >= GetLength())
    {
        RaiseException("Index out of bounds");
        return;
    }
    Resize(-1, index);
}

void CScriptArray::InsertLast(void* value) { InsertAt(GetLength(), value); }

// On an empty array 0 - 1 wraps to 0xFFFFFFFF, so RemoveAt raises Index out of bounds.
void CScriptArray::RemoveLast() { RemoveAt(GetLength() - 1); }

void CScriptArray::SortAsc() { Sort(0, GetLength(), true); }

void CScriptArray::SortAsc(unsigned start, unsigned count) { Sort(start, count, true); }

void CScriptArray::SortDesc() { Sort(0, GetLength(), false); }

void CScriptArray::SortDesc(unsigned start, unsigned count) { Sort(start, count, false); }

// Insertion sort over [start, start + count): stable, quadratic in the worst case, and moving raw
// slot bytes so no reference counts change.
void CScriptArray::Sort(unsigned start, unsigned count, bool ascending)
{
    if (IsObjectTypeId(subTypeId_))
    {
        const Cache* cache = static_cast<const Cache*>(objType_->GetUserData(ARRAY_CACHE));
        // Object and handle elements need exactly one qualifying opCmp; the message says whether
        // none or several were found.
        if (!cache || !cache->cmpFunc_)
        {
            char message[512];
            asITypeInfo* subType = objType_->GetSubType();
            snprintf(message, sizeof(message),
                cache && cache->cmpReturnCode_ == MULTIPLE_MATCHES ? "Type '%s' has multiple matching opCmp methods"
                                                                   : "Type '%s' does not have a matching opCmp method",
                subType ? subType->GetName() : "");
            RaiseException(message);
            return;
        }
    }
    // Tested before the range, so a count below 2 does nothing even when start is out of range.
    if (count < 2)
        return;
    // In 64 bits, start 2 and count 0xFFFFFFFF give an end past the length instead of wrapping to
    // 1.
    const std::uint64_t end = (std::uint64_t)start + count;
    if (start >= GetLength() || end > GetLength())
    {
        RaiseException("Index out of bounds");
        return;
    }

    CallContext call(objType_->GetEngine());
    // Holds one element, since elements are at most 8 bytes.
    unsigned char taken[sizeof(std::uint64_t)];
    for (unsigned i = start + 1; i < end; ++i)
    {
        memcpy(taken, Slot(i), elementSize_);
        unsigned j = i;
        while (j > start && Less(taken, Slot(j - 1), ascending, call))
        {
            memcpy(Slot(j), Slot(j - 1), elementSize_);
            --j;
        }
        memcpy(Slot(j), taken, elementSize_);
        // After a script exception the loop stops; each step has put taken back, so the array is
        // still a permutation of its elements.
        if (call.Failed())
            return;
    }
}

// Swaps raw slot bytes from both ends toward the middle; pointers keep their references as they
// move.
void CScriptArray::Reverse()
{
    const unsigned length = GetLength();
    if (length < 2)
        return;
    unsigned char swap[sizeof(std::uint64_t)];
    for (unsigned i = 0; i < length / 2; ++i)
    {
        memcpy(swap, Slot(i), elementSize_);
        memcpy(Slot(i), Slot(length - 1 - i), elementSize_);
        memcpy(Slot(length - 1 - i), swap, elementSize_);
    }
}

// Primitives always compare. The error message is chosen by eqReturnCode_ alone.
bool CScriptArray::HasEqualityOrRaise() const
{
    if (!IsObjectTypeId(subTypeId_))
        return true;
    const Cache* cache = static_cast<const Cache*>(objType_->GetUserData(ARRAY_CACHE));
    if (cache && (cache->eqFunc_ || cache->cmpFunc_))
        return true;
    char message[512];
    asITypeInfo* subType = objType_->GetSubType();
    snprintf(message, sizeof(message),
        cache && cache->eqReturnCode_ == MULTIPLE_MATCHES
            ? "Type '%s' has multiple matching opEquals or opCmp methods"
            : "Type '%s' does not have a matching opEquals or opCmp method",
        subType ? subType->GetName() : "");
    RaiseException(message);
    return false;
}

int CScriptArray::Find(void* value) const { return Find(0, value); }

// Linear search from start; a start at or past the end returns -1.
int CScriptArray::Find(unsigned start, void* value) const
{
    if (!HasEqualityOrRaise())
        return -1;
    // The argument is the object itself for object elements, the handle's address for handle elements.
    const void* wanted = IsHandleTypeId(subTypeId_) ? ReadPointer(value) : value;
    CallContext call(objType_->GetEngine());
    for (unsigned i = start; i < GetLength(); ++i)
    {
        if (Equals(Comparand(Slot(i)), wanted, call))
            return (int)i;
        if (call.Failed())
            break;
    }
    return -1;
}

int CScriptArray::FindByRef(void* ref) const { return FindByRef(0, ref); }

// Matches by identity, never by value: the stored handle, or the element's address from At,
// against the argument.
int CScriptArray::FindByRef(unsigned start, void* ref) const
{
    const unsigned length = GetLength();
    if (IsHandleTypeId(subTypeId_))
    {
        const void* handle = ReadPointer(ref);
        for (unsigned i = start; i < length; ++i)
        {
            if (*reinterpret_cast<void* const*>(Slot(i)) == handle)
                return (int)i;
        }
    }
    else
    {
        for (unsigned i = start; i < length; ++i)
        {
            if (At(i) == ref)
                return (int)i;
        }
    }
    return -1;
}

namespace
{

CScriptArray* ArrayFactory(asITypeInfo* arrayType) { return CScriptArray::Create(arrayType); }
CScriptArray* ArrayFactoryLength(asITypeInfo* arrayType, unsigned length)
{
    return CScriptArray::Create(arrayType, length);
}
CScriptArray* ArrayFactoryValue(asITypeInfo* arrayType, unsigned length, void* value)
{
    return CScriptArray::Create(arrayType, length, value);
}
CScriptArray* ArrayListFactory(asITypeInfo* arrayType, void* list)
{
    return CScriptArray::CreateFromList(arrayType, list);
}

// Called for each new Array<T> instance; returning false rejects the type.
bool ArrayTemplateCallback(asITypeInfo* arrayType, bool& dontGarbageCollect)
{
    const int typeId = arrayType->GetSubTypeId();
    // Array<void> is not allowed.
    if (typeId == asTYPEID_VOID)
        return false;
    asIScriptEngine* engine = arrayType->GetEngine();
    if (IsObjectTypeId(typeId) && !IsHandleTypeId(typeId))
    {
        asITypeInfo* subType = engine->GetTypeInfoById(typeId);
        const asDWORD flags = subType->GetFlags();
        // Construct creates every value object with CreateScriptObject, so non-POD value types
        // need a default constructor.
        if ((flags & asOBJ_VALUE) && !(flags & asOBJ_POD))
        {
            bool found = false;
            for (asUINT i = 0; i < subType->GetBehaviourCount() && !found; ++i)
            {
                asEBehaviours behaviour;
                asIScriptFunction* func = subType->GetBehaviourByIndex(i, &behaviour);
                found = behaviour == asBEHAVE_CONSTRUCT && func->GetParamCount() == 0;
            }
            if (!found)
            {
                engine->WriteMessage("Array", 0, 0, asMSGTYPE_ERROR, "The subtype has no default constructor");
                return false;
            }
        }
        else if (flags & asOBJ_REF)
        {
            bool found = false;
            // With value assignment for reference types disallowed the search is skipped, so
            // arrays of reference objects that are not handles are rejected.
            if (!engine->GetEngineProperty(asEP_DISALLOW_VALUE_ASSIGN_FOR_REF_TYPE))
            {
                for (asUINT i = 0; i < subType->GetFactoryCount() && !found; ++i)
                    found = subType->GetFactoryByIndex(i)->GetParamCount() == 0;
            }
            if (!found)
            {
                engine->WriteMessage("Array", 0, 0, asMSGTYPE_ERROR, "The subtype has no default factory");
                return false;
            }
        }
        // Arrays whose elements cannot form cycles need no garbage collection: primitives and
        // non-GC object types. Handle arrays keep it.
        if (!(flags & asOBJ_GC))
            dontGarbageCollect = true;
    }
    else if (!IsHandleTypeId(typeId))
        dontGarbageCollect = true;
    return true;
}

// Frees the Cache that Precache allocated when the engine drops the type's user data; Cache holds
// only plain fields.
void CleanupArrayCache(asITypeInfo* type)
{
    if (void* cache = type->GetUserData(ARRAY_CACHE))
        asFreeMem(cache);
}

}

// Registers Array<T> and its members; returns false if any registration failed.
bool RegisterArray(asIScriptEngine* engine)
{
    bool ok = true;
    // A failure is recorded but registration goes on, so every later call is still made.
    auto check = [&ok](int result) {
        if (result < 0)
            ok = false;
    };

    // Set before any instance exists, so every cache Precache attaches is freed with its type.
    engine->SetTypeInfoUserDataCleanupCallback(CleanupArrayCache, ARRAY_CACHE);
    check(engine->RegisterObjectType("Array<class T>", 0, asOBJ_REF | asOBJ_TEMPLATE));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_TEMPLATE_CALLBACK, "bool f(int&in, bool&out)",
        asFUNCTION(ArrayTemplateCallback), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_FACTORY, "Array<T>@ f(int&in)", asFUNCTION(ArrayFactory),
        asCALL_CDECL));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_FACTORY, "Array<T>@ f(int&in, uint)",
        asFUNCTION(ArrayFactoryLength), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_FACTORY, "Array<T>@ f(int&in, uint, const T &in)",
        asFUNCTION(ArrayFactoryValue), asCALL_CDECL));
    // The repeat T pattern gives the list buffer CreateFromList reads: a count followed by the
    // items.
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_LIST_FACTORY,
        "Array<T>@ f(int&in type, int&in list) {repeat T}", asFUNCTION(ArrayListFactory), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_ADDREF, "void f()", asMETHOD(CScriptArray, AddRef),
        asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour("Array<T>", asBEHAVE_RELEASE, "void f()", asMETHOD(CScriptArray, Release),
        asCALL_THISCALL));
    // Element access and the length are the members that script loops call most.
    check(engine->RegisterObjectMethod("Array<T>", "T& opIndex(uint)",
        MORVEK_GENERIC_METHODPR(CScriptArray, CScriptArray, At, (unsigned), void*)));
    check(engine->RegisterObjectMethod("Array<T>", "const T& opIndex(uint) const",
        MORVEK_GENERIC_METHODPR(CScriptArray, CScriptArray, At, (unsigned) const, const void*)));
    check(engine->RegisterObjectMethod("Array<T>", "Array<T>& opAssign(const Array<T>& in)",
        asMETHOD(CScriptArray, operator=), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Insert(uint, const T& in)", asMETHOD(CScriptArray, InsertAt),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Erase(uint)", asMETHOD(CScriptArray, RemoveAt),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Push(const T& in)", asMETHOD(CScriptArray, InsertLast),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Pop()", asMETHOD(CScriptArray, RemoveLast), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Reserve(uint)", asMETHOD(CScriptArray, Reserve),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Resize(uint)",
        asMETHODPR(CScriptArray, Resize, (unsigned), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Clear()", asMETHOD(CScriptArray, Clear), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Sort()", asMETHODPR(CScriptArray, SortAsc, (), void),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Sort(uint, uint)",
        asMETHODPR(CScriptArray, SortAsc, (unsigned, unsigned), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void SortReverse()", asMETHODPR(CScriptArray, SortDesc, (), void),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void SortReverse(uint, uint)",
        asMETHODPR(CScriptArray, SortDesc, (unsigned, unsigned), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "void Reverse()", asMETHOD(CScriptArray, Reverse), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "int Find(const T&in) const",
        asMETHODPR(CScriptArray, Find, (void*) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "int Find(uint, const T&in) const",
        asMETHODPR(CScriptArray, Find, (unsigned, void*) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "int FindByRef(const T&in) const",
        asMETHODPR(CScriptArray, FindByRef, (void*) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "int FindByRef(uint, const T&in) const",
        asMETHODPR(CScriptArray, FindByRef, (unsigned, void*) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "bool opEquals(const Array<T>&in) const",
        asMETHOD(CScriptArray, operator==), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "uint get_length() const",
        MORVEK_GENERIC_METHOD(CScriptArray, CScriptArray::GetLength)));
    // Assigning length resizes the array through the same Resize as Resize(uint).
    check(engine->RegisterObjectMethod("Array<T>", "void set_length(uint)",
        asMETHODPR(CScriptArray, Resize, (unsigned), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("Array<T>", "bool get_empty() const", asMETHOD(CScriptArray, IsEmpty),
        asCALL_THISCALL));
    // Makes the engine's T[] syntax stand for Array<T>.
    check(engine->RegisterDefaultArrayType("Array<T>"));
    return ok;
}

}
