// Weak pointer to a reference-counted object: reads null once the object is gone.
#pragma once

#include <Morvek/Foundation/Hash.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>

#include <cstddef>

namespace Morvek
{

/// Observes a RefCounted object without keeping it alive. Holds the object's count block, so it can tell
/// the object expired after its memory is gone.
template <class T> class WeakPtr
{
public:
    WeakPtr() noexcept = default;

    WeakPtr(std::nullptr_t) noexcept {}

    WeakPtr(const WeakPtr& rhs) : ptr_(rhs.ptr_), refCount_(rhs.refCount_) { AddRef(); }

    WeakPtr(WeakPtr&& rhs) noexcept : ptr_(rhs.ptr_), refCount_(rhs.refCount_)
    {
        rhs.ptr_ = nullptr;
        rhs.refCount_ = nullptr;
    }

    template <class U> WeakPtr(const WeakPtr<U>& rhs) : ptr_(rhs.ptr_), refCount_(rhs.refCount_) { AddRef(); }

    template <class U> WeakPtr(const SharedPtr<U>& rhs) : ptr_(rhs.Get()), refCount_(rhs.RefCountPtr()) { AddRef(); }

    /// Observe an object (a null pointer gives an empty weak pointer).
    explicit WeakPtr(T* ptr) : ptr_(ptr), refCount_(ptr ? ptr->RefCountPtr() : nullptr) { AddRef(); }

    ~WeakPtr() { ReleaseRef(); }

    WeakPtr& operator=(const WeakPtr& rhs)
    {
        Assign(rhs.ptr_, rhs.refCount_);
        return *this;
    }

    WeakPtr& operator=(WeakPtr&& rhs) noexcept
    {
        WeakPtr temp(std::move(rhs));
        Swap(temp);
        return *this;
    }

    template <class U> WeakPtr& operator=(const WeakPtr<U>& rhs)
    {
        Assign(rhs.ptr_, rhs.refCount_);
        return *this;
    }

    template <class U> WeakPtr& operator=(const SharedPtr<U>& rhs)
    {
        Assign(rhs.Get(), rhs.RefCountPtr());
        return *this;
    }

    WeakPtr& operator=(T* ptr)
    {
        Assign(ptr, ptr ? ptr->RefCountPtr() : nullptr);
        return *this;
    }

    /// A strong pointer to the object, or a null one when it has expired.
    SharedPtr<T> Lock() const { return Expired() ? SharedPtr<T>() : SharedPtr<T>(ptr_); }

    /// The object, or null when it has expired.
    T* Get() const { return Expired() ? nullptr : ptr_; }

    T* operator->() const
    {
        T* ptr = Get();
        assert(ptr);
        return ptr;
    }

    T& operator*() const
    {
        T* ptr = Get();
        assert(ptr);
        return *ptr;
    }

    operator T*() const { return Get(); }

    /// Equal when both the objects and the count blocks are equal.
    template <class U> bool operator==(const WeakPtr<U>& rhs) const
    {
        return ptr_ == rhs.ptr_ && refCount_ == rhs.refCount_;
    }
    template <class U> bool operator!=(const WeakPtr<U>& rhs) const { return !(*this == rhs); }
    template <class U> bool operator<(const WeakPtr<U>& rhs) const { return ptr_ < rhs.ptr_; }

    /// Stop observing.
    void Reset()
    {
        ReleaseRef();
        ptr_ = nullptr;
        refCount_ = nullptr;
    }

    void Swap(WeakPtr& rhs) noexcept
    {
        T* ptr = ptr_;
        ptr_ = rhs.ptr_;
        rhs.ptr_ = ptr;
        RefCount* refCount = refCount_;
        refCount_ = rhs.refCount_;
        rhs.refCount_ = refCount;
    }

    /// Observe the object of rhs converted without a check.
    template <class U> void StaticCast(const WeakPtr<U>& rhs) { Assign(static_cast<T*>(rhs.ptr_), rhs.refCount_); }

    /// Observe the object of rhs when it is a live T, else become empty.
    template <class U> void DynamicCast(const WeakPtr<U>& rhs)
    {
        T* ptr = dynamic_cast<T*>(rhs.Get());
        Assign(ptr, ptr ? rhs.refCount_ : nullptr);
    }

    bool Null() const { return refCount_ == nullptr; }
    bool NotNull() const { return refCount_ != nullptr; }

    /// True when there is no count block or the object has been destroyed.
    bool Expired() const { return !refCount_ || refCount_->refs_ < 0; }

    /// Strong references of the object; 0 when expired.
    int Refs() const { return refCount_ && refCount_->refs_ >= 0 ? refCount_->refs_ : 0; }

    /// Weak pointers to the object (or to the block once the object has gone).
    int WeakRefs() const
    {
        if (!Expired())
            return ptr_->WeakRefs();
        return refCount_ ? refCount_->weakRefs_ : 0;
    }

    RefCount* RefCountPtr() const { return refCount_; }
    /// Hash for use as a hash container key.
    unsigned ToHash() const { return MakeHash(ptr_); }

private:
    template <class U> friend class WeakPtr;

    void Assign(T* ptr, RefCount* refCount)
    {
        if (ptr == ptr_ && refCount == refCount_)
            return;
        ReleaseRef();
        ptr_ = ptr;
        refCount_ = refCount;
        AddRef();
    }

    void AddRef()
    {
        if (refCount_)
        {
            assert(refCount_->weakRefs_ >= 0);
            ++refCount_->weakRefs_;
        }
    }

    void ReleaseRef()
    {
        if (refCount_)
        {
            assert(refCount_->weakRefs_ > 0);
            --refCount_->weakRefs_;
            if (Expired() && refCount_->weakRefs_ == 0)
                DeleteRefCount(refCount_);
        }
    }

    T* ptr_ = nullptr;
    RefCount* refCount_ = nullptr;
};

/// Exchange two weak pointers without touching the counts.
template <class T> inline void Swap(WeakPtr<T>& first, WeakPtr<T>& second) noexcept { first.Swap(second); }

}
