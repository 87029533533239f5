// Shared ownership of a plain array.
#pragma once

#include <Morvek/Foundation/RefCounted.h>

#include <cstddef>
#include <utility>

namespace Morvek
{

/// Shares ownership of an array allocated with new[]; the array is deleted when the last owner lets go.
template <class T> class SharedArrayPtr
{
public:
    SharedArrayPtr() noexcept = default;

    SharedArrayPtr(std::nullptr_t) noexcept {}

    // Shares rhs's array and count block; AddRef bumps the count only when rhs has a block, so
    // copying a null pointer stays without one.
    SharedArrayPtr(const SharedArrayPtr& rhs) : ptr_(rhs.ptr_), refCount_(rhs.refCount_) { AddRef(); }

    SharedArrayPtr(SharedArrayPtr&& rhs) noexcept : ptr_(rhs.ptr_), refCount_(rhs.refCount_)
    {
        // rhs is left null with no block, so its destructor releases nothing and the move leaves
        // the count unchanged.
        rhs.ptr_ = nullptr;
        rhs.refCount_ = nullptr;
    }

    /// Take ownership of an array.
    explicit SharedArrayPtr(T* ptr) : ptr_(ptr)
    {
        // A null array gets no block, so Refs reads 0 rather than 1.
        if (ptr_)
            refCount_ = NewBlock();
    }

    ~SharedArrayPtr() { ReleaseRef(); }

    SharedArrayPtr& operator=(const SharedArrayPtr& rhs)
    {
        // Copying from a pointer that holds the same array must not release first: as the last
        // owner, that would delete the array before it is taken again.
        if (ptr_ == rhs.ptr_)
            return *this;
        ReleaseRef();
        ptr_ = rhs.ptr_;
        refCount_ = rhs.refCount_;
        AddRef();
        return *this;
    }

    SharedArrayPtr& operator=(SharedArrayPtr&& rhs) noexcept
    {
        // rhs's state moves into temp and is swapped in; the array this pointer held is released
        // when temp is destroyed at return.
        SharedArrayPtr temp(std::move(rhs));
        Swap(temp);
        return *this;
    }

    /// Take ownership of another array.
    SharedArrayPtr& operator=(T* ptr)
    {
        // Assigning the array already held changes nothing; any other array gets a fresh block
        // with one owner.
        if (ptr_ == ptr)
            return *this;
        ReleaseRef();
        ptr_ = ptr;
        refCount_ = ptr ? NewBlock() : nullptr;
        return *this;
    }

    T& operator[](std::size_t index) const { return ptr_[index]; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    operator T*() const { return ptr_; }

    bool operator==(const SharedArrayPtr& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator!=(const SharedArrayPtr& rhs) const { return ptr_ != rhs.ptr_; }

    /// Let go of the array (deleting it when this was the last owner) and become null.
    void Reset()
    {
        ReleaseRef();
        ptr_ = nullptr;
        refCount_ = nullptr;
    }

    void Swap(SharedArrayPtr& rhs) noexcept
    {
        T* ptr = ptr_;
        ptr_ = rhs.ptr_;
        rhs.ptr_ = ptr;
        RefCount* refCount = refCount_;
        refCount_ = rhs.refCount_;
        rhs.refCount_ = refCount;
    }

    T* Get() const { return ptr_; }
    bool Null() const { return ptr_ == nullptr; }
    bool NotNull() const { return ptr_ != nullptr; }
    /// Number of owners; 0 when null.
    int Refs() const { return refCount_ ? refCount_->refs_ : 0; }
    int WeakRefs() const { return refCount_ ? refCount_->weakRefs_ : 0; }
    RefCount* RefCountPtr() const { return refCount_; }

private:
    static RefCount* NewBlock() { return NewRefCount(1, 0); }

    void AddRef()
    {
        if (refCount_)
        {
            assert(refCount_->refs_ > 0);
            ++refCount_->refs_;
        }
    }

    void ReleaseRef()
    {
        // ptr_ and refCount_ are left as they are; Reset and the assignments overwrite them right
        // after the call.
        if (!refCount_)
            return;
        assert(refCount_->refs_ > 0);
        if (--refCount_->refs_ == 0)
        {
            refCount_->refs_ = -1;
            delete[] ptr_;
        }
        // If the last owner lets go while weakRefs_ is 0, both the array and the block are freed.
        // If weakRefs_ is 2, the block stays, and its readers see refs_ -1.
        if (refCount_->refs_ < 0 && refCount_->weakRefs_ == 0)
            DeleteRefCount(refCount_);
    }

    T* ptr_ = nullptr;
    RefCount* refCount_ = nullptr;
};

template <class T> inline void Swap(SharedArrayPtr<T>& first, SharedArrayPtr<T>& second) noexcept
{
    first.Swap(second);
}

}
