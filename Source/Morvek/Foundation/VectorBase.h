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
    constexpr explicit RandomAccessIterator(T* ptr) noexcept : ptr_(ptr) {}

    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    T& operator[](std::ptrdiff_t offset) const { return ptr_[offset]; }

    RandomAccessIterator& operator++()
    {
        ++ptr_;
        return *this;
    }
    RandomAccessIterator operator++(int)
    {
        RandomAccessIterator it = *this;
        ++ptr_;
        return it;
    }
    RandomAccessIterator& operator--()
    {
        --ptr_;
        return *this;
    }
    RandomAccessIterator operator--(int)
    {
        RandomAccessIterator it = *this;
        --ptr_;
        return it;
    }
    RandomAccessIterator& operator+=(std::ptrdiff_t value)
    {
        ptr_ += value;
        return *this;
    }
    RandomAccessIterator& operator-=(std::ptrdiff_t value)
    {
        ptr_ -= value;
        return *this;
    }
    RandomAccessIterator operator+(std::ptrdiff_t value) const { return RandomAccessIterator(ptr_ + value); }
    RandomAccessIterator operator-(std::ptrdiff_t value) const { return RandomAccessIterator(ptr_ - value); }
    friend RandomAccessIterator operator+(std::ptrdiff_t value, const RandomAccessIterator& it) { return it + value; }
    std::ptrdiff_t operator-(const RandomAccessIterator& rhs) const { return ptr_ - rhs.ptr_; }

    bool operator==(const RandomAccessIterator& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator!=(const RandomAccessIterator& rhs) const { return ptr_ != rhs.ptr_; }
    bool operator<(const RandomAccessIterator& rhs) const { return ptr_ < rhs.ptr_; }
    bool operator>(const RandomAccessIterator& rhs) const { return ptr_ > rhs.ptr_; }
    bool operator<=(const RandomAccessIterator& rhs) const { return ptr_ <= rhs.ptr_; }
    bool operator>=(const RandomAccessIterator& rhs) const { return ptr_ >= rhs.ptr_; }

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
    constexpr explicit RandomAccessConstIterator(const T* ptr) noexcept : ptr_(ptr) {}
    constexpr RandomAccessConstIterator(const RandomAccessIterator<T>& it) noexcept : ptr_(it.ptr_) {}

    const T* operator->() const { return ptr_; }
    const T& operator*() const { return *ptr_; }
    const T& operator[](std::ptrdiff_t offset) const { return ptr_[offset]; }

    RandomAccessConstIterator& operator++()
    {
        ++ptr_;
        return *this;
    }
    RandomAccessConstIterator operator++(int)
    {
        RandomAccessConstIterator it = *this;
        ++ptr_;
        return it;
    }
    RandomAccessConstIterator& operator--()
    {
        --ptr_;
        return *this;
    }
    RandomAccessConstIterator operator--(int)
    {
        RandomAccessConstIterator it = *this;
        --ptr_;
        return it;
    }
    RandomAccessConstIterator& operator+=(std::ptrdiff_t value)
    {
        ptr_ += value;
        return *this;
    }
    RandomAccessConstIterator& operator-=(std::ptrdiff_t value)
    {
        ptr_ -= value;
        return *this;
    }
    RandomAccessConstIterator operator+(std::ptrdiff_t value) const { return RandomAccessConstIterator(ptr_ + value); }
    RandomAccessConstIterator operator-(std::ptrdiff_t value) const { return RandomAccessConstIterator(ptr_ - value); }
    friend RandomAccessConstIterator operator+(std::ptrdiff_t value, const RandomAccessConstIterator& it)
    {
        return it + value;
    }
    std::ptrdiff_t operator-(const RandomAccessConstIterator& rhs) const { return ptr_ - rhs.ptr_; }

    friend bool operator==(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ == rhs.ptr_;
    }
    friend bool operator!=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ != rhs.ptr_;
    }
    friend bool operator<(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ < rhs.ptr_;
    }
    friend bool operator>(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ > rhs.ptr_;
    }
    friend bool operator<=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ <= rhs.ptr_;
    }
    friend bool operator>=(const RandomAccessConstIterator& lhs, const RandomAccessConstIterator& rhs)
    {
        return lhs.ptr_ >= rhs.ptr_;
    }

    const T* ptr_ = nullptr;
};

/// Size, capacity and raw buffer shared by Vector and PODVector.
class VectorBase
{
public:
    VectorBase() noexcept = default;

    unsigned Size() const { return size_; }
    unsigned Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }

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

/// Element access, search and erasure by position shared by Vector and PODVector. Derived gives Buffer()
/// and Erase(index, count); everything here is resolved at compile time.
template <class T, class Derived> class VectorAccess
{
public:
    using Iterator = RandomAccessIterator<T>;
    using ConstIterator = RandomAccessConstIterator<T>;

    T& operator[](unsigned index) { return Elements()[index]; }
    const T& operator[](unsigned index) const { return Elements()[index]; }
    T& At(unsigned index) { return Elements()[index]; }
    const T& At(unsigned index) const { return Elements()[index]; }

    /// Remove the element at the iterator; returns the iterator of the element that now takes its place.
    Iterator Erase(const ConstIterator& it)
    {
        const unsigned index = IndexOfIterator(it);
        if (index >= Self().Size())
            return End();
        Self().Erase(index, 1);
        return Begin() + index;
    }

    /// Remove the elements from start up to end; returns the iterator of the element after them.
    Iterator Erase(const ConstIterator& start, const ConstIterator& end)
    {
        const unsigned index = IndexOfIterator(start);
        const std::ptrdiff_t length = end - start;
        if (index >= Self().Size() || length <= 0)
            return End();
        Self().Erase(index, static_cast<unsigned>(length));
        return Begin() + index;
    }

    /// Erase the first element equal to the value; true when one was found.
    bool Remove(const T& value)
    {
        const unsigned index = IndexOf(value);
        if (index == Self().Size())
            return false;
        Self().Erase(index, 1);
        return true;
    }

    /// Iterator of the first element equal to the value, or End.
    Iterator Find(const T& value) { return Begin() + IndexOf(value); }
    ConstIterator Find(const T& value) const { return Begin() + IndexOf(value); }

    /// Index of the first element equal to the value, or Size when there is none.
    unsigned IndexOf(const T& value) const
    {
        const T* buffer = Elements();
        const unsigned size = Self().Size();
        for (unsigned i = 0; i < size; ++i)
        {
            if (buffer[i] == value)
                return i;
        }
        return size;
    }

    bool Contains(const T& value) const { return IndexOf(value) != Self().Size(); }

    Iterator Begin() { return Iterator(Elements()); }
    ConstIterator Begin() const { return ConstIterator(Elements()); }
    Iterator End() { return Iterator(Elements() + Self().Size()); }
    ConstIterator End() const { return ConstIterator(Elements() + Self().Size()); }
    T& Front() { return Elements()[0]; }
    const T& Front() const { return Elements()[0]; }
    T& Back() { return Elements()[Self().Size() - 1]; }
    const T& Back() const { return Elements()[Self().Size() - 1]; }

    // Range-based for loops.
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }

protected:
    /// Index of an iterator's element, or Size when it points at none of them.
    unsigned IndexOfIterator(const ConstIterator& it) const
    {
        // Compare addresses as integers: the iterator may belong to another array.
        const T* buffer = Elements();
        const unsigned size = Self().Size();
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(it.ptr_);
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
        if (!buffer || address < start)
            return size;
        const std::uintptr_t index = (address - start) / sizeof(T);
        return index < size ? static_cast<unsigned>(index) : size;
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    T* Elements() { return Self().Buffer(); }
    const T* Elements() const { return Self().Buffer(); }
};

}
