// Intrusive reference counting with a count block that outlives the object for weak pointers.
#pragma once

#include <cassert>

namespace Morvek
{

/// Strong and weak counts of a shared object, allocated apart from it so that weak pointers can see the
/// object expire after its memory is gone.
struct RefCount
{
    RefCount() = default;

    ~RefCount()
    {
        // Poison the counts so that a stale pointer to a freed block reads as expired.
        refs_ = -1;
        weakRefs_ = -1;
    }

    /// Strong references; -1 once the object has been destroyed.
    int refs_ = 0;
    /// Weak references; while the object lives one of them is the object's own.
    int weakRefs_ = 0;
};

/// Allocate a count block {refs, weakRefs}.
RefCount* NewRefCount(int refs, int weakRefs);
/// Free a count block. Out of line on purpose: blocks shared by several pointers are freed by whichever
/// lets go last, which the compiler cannot prove when it sees the delete inline.
void DeleteRefCount(RefCount* refCount);

/// Base class of shared objects. Counts are plain integers: an object's references must only be taken and
/// dropped by one thread at a time.
class RefCounted
{
public:
    RefCounted();
    /// Marks the count block expired and drops the object's own weak reference.
    virtual ~RefCounted();

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    /// Add a strong reference.
    void AddRef()
    {
        assert(refCount_->refs_ >= 0);
        ++refCount_->refs_;
    }

    /// Drop a strong reference; the object deletes itself when none is left.
    void ReleaseRef()
    {
        assert(refCount_->refs_ > 0);
        if (--refCount_->refs_ == 0)
            delete this;
    }

    /// Number of strong references.
    int Refs() const { return refCount_->refs_; }
    /// Number of weak pointers (the object's own weak reference not counted).
    int WeakRefs() const { return refCount_->weakRefs_ - 1; }
    /// The count block.
    RefCount* RefCountPtr() const { return refCount_; }

private:
    RefCount* refCount_;
};

}
