// Growable array of plain data, copied and moved as raw bytes.
#pragma once

#include <Morvek/Foundation/VectorBase.h>

#include <cstring>
#include <initializer_list>

namespace Morvek
{

/// Growable array for plain data (numbers, pointers, math value types). Elements are copied as bytes,
/// never constructed or destroyed; slots added by Resize are left uninitialised. Grows by half its capacity.
template <class T> class PODVector : public VectorBase, public VectorAccess<T, PODVector<T>>
{
    using Access = VectorAccess<T, PODVector<T>>;

public:
    using ValueType = T;
    using Iterator = RandomAccessIterator<T>;
    using ConstIterator = RandomAccessConstIterator<T>;

    PODVector() noexcept = default;

    PODVector(const PODVector& vector) { *this = vector; }

    PODVector(PODVector&& vector) noexcept { VectorBase::Swap(vector); }

    PODVector(std::initializer_list<T> list)
    {
        Resize(static_cast<unsigned>(list.size()));
        CopyBytes(Buffer(), list.begin(), size_);
    }

    /// Copy count elements from an array.
    PODVector(const T* data, unsigned count)
    {
        Resize(count);
        CopyBytes(Buffer(), data, count);
    }

    /// Construct with size uninitialised elements.
    explicit PODVector(unsigned size) { Resize(size); }

    ~PODVector() { FreeBuffer<T>(buffer_); }

    PODVector& operator=(const PODVector& rhs)
    {
        if (&rhs != this)
        {
            Resize(0);
            Resize(rhs.size_);
            CopyBytes(Buffer(), rhs.Buffer(), rhs.size_);
        }
        return *this;
    }

    PODVector& operator=(PODVector&& rhs) noexcept
    {
        if (&rhs != this)
        {
            PODVector temp(static_cast<PODVector&&>(rhs));
            Swap(temp);
        }
        return *this;
    }

    PODVector& operator+=(const T& value)
    {
        Push(value);
        return *this;
    }

    PODVector& operator+=(const PODVector& vector)
    {
        Push(vector);
        return *this;
    }

    bool operator==(const PODVector& rhs) const
    {
        if (size_ != rhs.size_)
            return false;
        const T* lhsBuffer = Buffer();
        const T* rhsBuffer = rhs.Buffer();
        for (unsigned i = 0; i < size_; ++i)
        {
            if (!(lhsBuffer[i] == rhsBuffer[i]))
                return false;
        }
        return true;
    }

    bool operator!=(const PODVector& rhs) const { return !(*this == rhs); }

    /// Exchange contents with another vector.
    void Swap(PODVector& vector) noexcept { VectorBase::Swap(vector); }

    /// Append an element. The value may be an element of this vector.
    void Push(const T& value)
    {
        if (size_ < capacity_)
            ++size_;
        else
        {
            // Read the value before the buffer it may live in is released.
            const T copy = value;
            Resize(CheckedAdd(size_, 1));
            this->Back() = copy;
            return;
        }
        this->Back() = value;
    }

    /// Append every element of another vector (which may be this one).
    void Push(const PODVector& vector) { InsertElements(size_, vector.Buffer(), vector.size_); }

    /// Remove the last element, if any.
    void Pop()
    {
        if (size_)
            --size_;
    }

    /// Insert an element before the index; an index past the end appends.
    void Insert(unsigned index, const T& value)
    {
        const T copy = value;
        InsertElements(index, &copy, 1);
    }

    /// Insert every element of a vector before the index.
    void Insert(unsigned index, const PODVector& vector) { InsertElements(index, vector.Buffer(), vector.size_); }

    /// Insert an element before the position; returns its iterator.
    Iterator Insert(const ConstIterator& dest, const T& value)
    {
        const unsigned index = this->IndexOfIterator(dest);
        Insert(index, value);
        return this->Begin() + index;
    }

    /// Insert copies of a range before the position (clamped to End); returns the first inserted element.
    Iterator Insert(const ConstIterator& dest, const ConstIterator& start, const ConstIterator& end)
    {
        const unsigned index = this->IndexOfIterator(dest);
        const std::ptrdiff_t length = end - start;
        if (length > 0)
            InsertElements(index, start.ptr_, static_cast<unsigned>(length));
        return this->Begin() + index;
    }

    using Access::Erase;

    /// Remove count elements at the index keeping the order of the rest. A range that does not lie
    /// entirely inside the vector removes nothing.
    void Erase(unsigned index, unsigned count = 1)
    {
        if (!count || index >= size_ || count > size_ - index)
            return;
        MoveBytes(Buffer() + index, Buffer() + index + count, size_ - index - count);
        size_ -= count;
    }

    /// Remove everything; the capacity stays.
    void Clear() { size_ = 0; }

    /// Change the size; added elements are uninitialised.
    void Resize(unsigned newSize)
    {
        if (newSize > capacity_)
        {
            const unsigned newCapacity = GrowCapacity(capacity_, newSize);
            unsigned char* newBuffer = AllocateBuffer<T>(newCapacity);
            if (size_)
                std::memcpy(newBuffer, buffer_, static_cast<std::size_t>(size_) * sizeof(T));
            FreeBuffer<T>(buffer_);
            buffer_ = newBuffer;
            capacity_ = newCapacity;
        }
        size_ = newSize;
    }

    /// Set the capacity to the request, but never below the size. Can shrink the buffer.
    void Reserve(unsigned newCapacity)
    {
        if (newCapacity < size_)
            newCapacity = size_;
        if (newCapacity == capacity_)
            return;
        unsigned char* newBuffer = newCapacity ? AllocateBuffer<T>(newCapacity) : nullptr;
        if (size_)
            std::memcpy(newBuffer, buffer_, static_cast<std::size_t>(size_) * sizeof(T));
        FreeBuffer<T>(buffer_);
        buffer_ = newBuffer;
        capacity_ = newCapacity;
    }

    /// Release the spare slots.
    void Compact() { Reserve(size_); }

    T* Buffer() { return reinterpret_cast<T*>(buffer_); }
    const T* Buffer() const { return reinterpret_cast<const T*>(buffer_); }

private:
    static void CopyBytes(T* dest, const T* src, unsigned count)
    {
        if (count)
            std::memcpy(static_cast<void*>(dest), static_cast<const void*>(src),
                static_cast<std::size_t>(count) * sizeof(T));
    }

    static void MoveBytes(T* dest, const T* src, unsigned count)
    {
        if (count)
            std::memmove(static_cast<void*>(dest), static_cast<const void*>(src),
                static_cast<std::size_t>(count) * sizeof(T));
    }

    /// Insert count elements from source before the index (clamped to the size). The source may lie
    /// inside this vector.
    void InsertElements(unsigned index, const T* source, unsigned count)
    {
        if (!count)
            return;
        if (IsElement(source))
        {
            PODVector copy(source, count);
            InsertElements(index, copy.Buffer(), count);
            return;
        }
        if (index > size_)
            index = size_;
        const unsigned oldSize = size_;
        Resize(CheckedAdd(size_, count));
        T* buffer = Buffer();
        MoveBytes(buffer + index + count, buffer + index, oldSize - index);
        CopyBytes(buffer + index, source, count);
    }
};

/// Exchange two vectors without copying elements.
template <class T> inline void Swap(PODVector<T>& first, PODVector<T>& second) noexcept { first.Swap(second); }

}
