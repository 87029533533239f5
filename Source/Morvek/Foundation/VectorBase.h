// Shared storage of the growable arrays and their random access iterators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace Morvek
{

/// Random access iterator: an element position in a buffer.
template <class T> struct RandomAccessIterator
{
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    constexpr RandomAccessIterator() noexcept = default;
    constexpr explicit RandomAccessIterator(T* ptr) noexcept :
        ptr_(ptr)
    {
    }

    T* operator ->() const { return ptr_; }
    T& operator *() const { return *ptr_; }
    T& operator [](std::ptrdiff_t offset) const { return ptr_[offset]; }

    RandomAccessIterator& operator ++() { ++ptr_; return *this; }
    RandomAccessIterator operator ++(int) { RandomAccessIterator it = *this; ++ptr_; return it; }
    RandomAccessIterator& operator --() { --ptr_; return *this; }
    RandomAccessIterator operator --(int) { RandomAccessIterator it = *this; --ptr_; return it; }
    RandomAccessIterator& operator +=(std::ptrdiff_t value) { ptr_ += value; return *this; }
    RandomAccessIterator& operator -=(std::ptrdiff_t value) { ptr_ -= value; return *this; }
    RandomAccessIterator operator +(std::ptrdiff_t value) const { return RandomAccessIterator(ptr_ + value); }
    RandomAccessIterator operator -(std::ptrdiff_t value) const { return RandomAccessIterator(ptr_ - value); }
    friend RandomAccessIterator operator +(std::ptrdiff_t value, const RandomAccessIterator& it) { return it + value; }
    std::ptrdiff_t operator -(const RandomAccessIterator& rhs) const { return ptr_ - rhs.ptr_; }

    bool operator ==(const RandomAccessIterator& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator !=(const RandomAccessIterator& rhs) const { return ptr_ != rhs.ptr_; }
    bool operator <(const RandomAccessIterator& rhs) const { return ptr_ < rhs.ptr_; }
    bool operator >(const RandomAccessIterator& rhs) const { return ptr_ > rhs.ptr_; }
    bool operator <=(const RandomAccessIterator& rhs) const { return ptr_ <= rhs.ptr_; }
    bool operator >=(const RandomAccessIterator& rhs) const { return ptr_ >= rhs.ptr_; }

    T* ptr_ = nullptr;
};

/// Random access const iterator.
template <class T> struct RandomAccessConstIterator
{
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    constexpr RandomAccessConstIterator() noexcept = default;
    constexpr explicit RandomAccessConstIterator(const T* ptr) noexcept :
        ptr_(ptr)
    {
    }
    constexpr RandomAccessConstIterator(const RandomAccessIterator<T>& it) noexcept :
        ptr_(it.ptr_)
    {
    }

    const T* operator ->() const { return ptr_; }
    const T& operator *() const { return *ptr_; }
    const T& operator [](std::ptrdiff_t offset) const { return ptr_[offset]; }

    RandomAccessConstIterator& operator ++() { ++ptr_; return *this; }
    RandomAccessConstIterator operator ++(int) { RandomAccessConstIterator it = *this; ++ptr_; return it; }
    RandomAccessConstIterator& operator --() { --ptr_; return *this; }
    RandomAccessConstIterator operator --(int) { RandomAccessConstIterator it = *this; --ptr_; return it; }
    RandomAccessConstIterator& operator +=(std::ptrdiff_t value) { ptr_ += value; return *this; }
    RandomAccessConstIterator& operator -=(std::ptrdiff_t value) { ptr_ -= value; return *this; }
    RandomAccessConstIterator operator +(std::ptrdiff_t value) const { return RandomAccessConstIterator(ptr_ + value); }
    RandomAccessConstIterator operator -(std::ptrdiff_t value) const { return RandomAccessConstIterator(ptr_ - value); }
    friend RandomAccessConstIterator operator +(std::ptrdiff_t value, const RandomAccessConstIterator& it) { return it + value; }
    std::ptrdiff_t operator -(const RandomAccessConstIterator& rhs) const { return ptr_ - rhs.ptr_; }

    friend bool operator ==(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ == rhs.ptr_; }
    friend bool operator !=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ != rhs.ptr_; }
    friend bool operator <(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ < rhs.ptr_; }
    friend bool operator >(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ > rhs.ptr_; }
    friend bool operator <=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ <= rhs.ptr_; }
    friend bool operator >=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs) { return lhs.ptr_ >= rhs.ptr_; }

    const T* ptr_ = nullptr;
};

/// Size, capacity and raw buffer shared by Vector and PODVector.
class VectorBase
{
public:
    VectorBase() noexcept = default;

    /// Exchange the contents with another vector without copying elements.
    void Swap(VectorBase& other) noexcept
    {
        unsigned size = size_;
        size_ = other.size_;
        other.size_ = size;
        unsigned capacity = capacity_;
        capacity_ = other.capacity_;
        other.capacity_ = capacity;
        unsigned char* buffer = buffer_;
        buffer_ = other.buffer_;
        other.buffer_ = buffer;
    }

protected:
    /// Capacity that holds at least required elements: exactly required from nothing, else growing by
    /// half (rounded up) each step. Computed in 64 bits so that huge requests cannot wrap.
    static unsigned GrowCapacity(unsigned capacity, unsigned required)
    {
        if (!capacity)
            return required;
        std::uint64_t newCapacity = capacity;
        while (newCapacity < required)
            newCapacity += (newCapacity + 1) / 2;
        return newCapacity > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(newCapacity);
    }

    /// Size after adding count elements; a sum beyond 32 bits is an allocation failure.
    static unsigned CheckedAdd(unsigned size, unsigned count)
    {
        if (count > 0xffffffffu - size)
            throw std::bad_alloc();
        return size + count;
    }

    template <class T> static unsigned char* AllocateBuffer(unsigned count)
    {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return static_cast<unsigned char*>(::operator new(bytes, std::align_val_t(alignof(T))));
        else
            return static_cast<unsigned char*>(::operator new(bytes));
    }

    template <class T> static void FreeBuffer(unsigned char* buffer)
    {
        if (!buffer)
            return;
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(buffer, std::align_val_t(alignof(T)));
        else
            ::operator delete(buffer);
    }

    /// Whether an address points at one of the live elements (a value that may move when the buffer does).
    template <class T> bool IsElement(const T* ptr) const
    {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(ptr);
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer_);
        return buffer_ && address >= start && address < start + static_cast<std::uintptr_t>(size_) * sizeof(T);
    }

    /// Number of live elements.
    unsigned size_ = 0;
    /// Number of element slots in the buffer.
    unsigned capacity_ = 0;
    /// Raw storage; null while the capacity is 0.
    unsigned char* buffer_ = nullptr;
};

}
