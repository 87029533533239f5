// Strong pointer to a reference-counted object.
#pragma once

#include <Morvek/Foundation/Hash.h>
#include <Morvek/Foundation/RefCounted.h>

#include <cstddef>
#include <utility>

namespace Morvek
{

/// Holds a strong reference to a RefCounted object; the object dies when the last one lets go.
template <class T> class SharedPtr
{
public:
    SharedPtr() noexcept = default;

    SharedPtr(std::nullptr_t) noexcept {}

    SharedPtr(const SharedPtr& rhs) : ptr_(rhs.ptr_) { AddRef(); }

    SharedPtr(SharedPtr&& rhs) noexcept : ptr_(rhs.ptr_) { rhs.ptr_ = nullptr; }

    template <class U> SharedPtr(const SharedPtr<U>& rhs) : ptr_(rhs.Get()) { AddRef(); }

    template <class U> SharedPtr(SharedPtr<U>&& rhs) noexcept : ptr_(rhs.Detach()) {}

    /// Take a reference to an object.
    explicit SharedPtr(T* ptr) : ptr_(ptr) { AddRef(); }

    ~SharedPtr() { ReleaseRef(); }

    SharedPtr& operator=(const SharedPtr& rhs)
    {
        Assign(rhs.ptr_);
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& rhs) noexcept
    {
        SharedPtr temp(std::move(rhs));
        Swap(temp);
        return *this;
    }

    template <class U> SharedPtr& operator=(const SharedPtr<U>& rhs)
    {
        Assign(rhs.Get());
        return *this;
    }

    SharedPtr& operator=(T* ptr)
    {
        Assign(ptr);
        return *this;
    }

    T* operator->() const
    {
        assert(ptr_);
        return ptr_;
    }

    T& operator*() const
    {
        assert(ptr_);
        return *ptr_;
    }

    operator T*() const { return ptr_; }

    template <class U> bool operator==(const SharedPtr<U>& rhs) const { return ptr_ == rhs.Get(); }
    template <class U> bool operator!=(const SharedPtr<U>& rhs) const { return ptr_ != rhs.Get(); }
    template <class U> bool operator<(const SharedPtr<U>& rhs) const { return ptr_ < rhs.Get(); }

    /// Release the object and become null.
    void Reset()
    {
        ReleaseRef();
        ptr_ = nullptr;
    }

    /// Give up the reference without releasing it and become null; the caller owns that reference.
    T* Detach()
    {
        T* ptr = ptr_;
        ptr_ = nullptr;
        return ptr;
    }

    /// Exchange the held objects; no count changes.
    void Swap(SharedPtr& rhs) noexcept
    {
        T* ptr = ptr_;
        ptr_ = rhs.ptr_;
        rhs.ptr_ = ptr;
    }

    /// Hold the same object as rhs converted without a check.
    template <class U> void StaticCast(const SharedPtr<U>& rhs) { Assign(static_cast<T*>(rhs.Get())); }

    /// Hold the object of rhs when it is a T, else become null.
    template <class U> void DynamicCast(const SharedPtr<U>& rhs) { Assign(dynamic_cast<T*>(rhs.Get())); }

    T* Get() const { return ptr_; }
    bool Null() const { return ptr_ == nullptr; }
    bool NotNull() const { return ptr_ != nullptr; }
    /// Strong references of the object; 0 when null.
    int Refs() const { return ptr_ ? ptr_->Refs() : 0; }
    /// Weak pointers to the object; 0 when null.
    int WeakRefs() const { return ptr_ ? ptr_->WeakRefs() : 0; }
    /// The object's count block, or null.
    RefCount* RefCountPtr() const { return ptr_ ? ptr_->RefCountPtr() : nullptr; }
    /// Hash for use as a hash container key.
    unsigned ToHash() const { return MakeHash(ptr_); }

private:
    void Assign(T* ptr)
    {
        if (ptr == ptr_)
            return;
        // Take the new reference first: the new object may be kept alive only by the old one.
        T* old = ptr_;
        ptr_ = ptr;
        AddRef();
        if (old)
            old->ReleaseRef();
    }

    void AddRef()
    {
        if (ptr_)
            ptr_->AddRef();
    }

    void ReleaseRef()
    {
        if (ptr_)
            ptr_->ReleaseRef();
    }

    T* ptr_ = nullptr;
};

/// New strong pointer to the object of ptr, converted without a check.
template <class T, class U> SharedPtr<T> StaticCast(const SharedPtr<U>& ptr)
{
    return SharedPtr<T>(static_cast<T*>(ptr.Get()));
}

/// New strong pointer to the object of ptr when it is a T, else a null one.
template <class T, class U> SharedPtr<T> DynamicCast(const SharedPtr<U>& ptr)
{
    return SharedPtr<T>(dynamic_cast<T*>(ptr.Get()));
}

/// A strong reference for the length of a call whose handlers may release the object. Objects without
/// references (being built on the stack or being destroyed) are left alone: releasing them would delete them.
template <class T> SharedPtr<T> KeepAlive(T* object)
{
    return SharedPtr<T>(object && object->Refs() > 0 ? object : nullptr);
}

/// Exchange two strong pointers without touching the counts.
template <class T> inline void Swap(SharedPtr<T>& first, SharedPtr<T>& second) noexcept { first.Swap(second); }

}
