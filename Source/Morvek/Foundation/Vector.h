// Growable array of elements with constructors and destructors.
#pragma once

#include <Morvek/Foundation/Swap.h>
#include <Morvek/Foundation/VectorBase.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

namespace Morvek
{

/// Growable array that constructs and destroys each element. Grows by half its capacity.
template <class T> class Vector : public VectorBase, public VectorAccess<T, Vector<T>>
{
    using Access = VectorAccess<T, Vector<T>>;

public:
    using ValueType = T;
    using Iterator = RandomAccessIterator<T>;
    using ConstIterator = RandomAccessConstIterator<T>;

    Vector() noexcept = default;

    Vector(const Vector& vector) { ResizeImpl<true>(vector.size_, vector.Buffer()); }

    Vector(Vector&& vector) noexcept { VectorBase::Swap(vector); }

    Vector(std::initializer_list<T> list) { Resize(static_cast<unsigned>(list.size()), list.begin()); }

    /// Copy count elements from an array.
    Vector(const T* data, unsigned count) { Resize(count, data); }

    /// Construct with size default elements.
    explicit Vector(unsigned size) { Resize(size); }

    ~Vector()
    {
        std::destroy_n(Buffer(), size_);
        FreeBuffer<T>(buffer_);
    }

    Vector& operator=(const Vector& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            ResizeImpl<true>(rhs.size_, rhs.Buffer());
        }
        return *this;
    }

    Vector& operator=(Vector&& rhs) noexcept
    {
        if (&rhs != this)
        {
            Vector temp(std::move(rhs));
            Swap(temp);
        }
        return *this;
    }

    Vector& operator=(std::initializer_list<T> list)
    {
        Clear();
        Resize(static_cast<unsigned>(list.size()), list.begin());
        return *this;
    }

    Vector& operator+=(const T& value)
    {
        Push(value);
        return *this;
    }

    Vector& operator+=(const Vector& vector)
    {
        Push(vector);
        return *this;
    }

    bool operator==(const Vector& rhs) const
    {
        return size_ == rhs.size_ && std::equal(Buffer(), Buffer() + size_, rhs.Buffer());
    }

    bool operator!=(const Vector& rhs) const { return !(*this == rhs); }

    /// Exchange contents with another vector.
    void Swap(Vector& vector) noexcept { VectorBase::Swap(vector); }

    /// Append an element. The value may be an element of this vector.
    void Push(const T& value) { EmplaceBack(value); }
    void Push(T&& value) { EmplaceBack(std::move(value)); }

    /// Append every element of another vector (which may be this one).
    void Push(const Vector& vector) { InsertElements(size_, vector.Buffer(), vector.size_); }

    /// Construct an element in place at the end and return it.
    template <class... Args> T& EmplaceBack(Args&&... args)
    {
        if (size_ < capacity_)
            ::new (static_cast<void*>(Buffer() + size_)) T(std::forward<Args>(args)...);
        else
        {
            // Build the new element before the old ones move: its arguments may refer to them.
            const unsigned newCapacity = GrowCapacity(capacity_, CheckedAdd(size_, 1));
            unsigned char* newBuffer = AllocateBuffer<T>(newCapacity);
            T* newElements = reinterpret_cast<T*>(newBuffer);
            ::new (static_cast<void*>(newElements + size_)) T(std::forward<Args>(args)...);
            Relocate(newElements, Buffer(), size_);
            FreeBuffer<T>(buffer_);
            buffer_ = newBuffer;
            capacity_ = newCapacity;
        }
        return Buffer()[size_++];
    }

    /// Remove the last element, if any.
    void Pop()
    {
        if (size_)
            Truncate(size_ - 1);
    }

    /// Insert an element before the index; an index past the end appends.
    void Insert(unsigned index, const T& value) { InsertElements(index, &value, 1); }

    void Insert(unsigned index, T&& value)
    {
        if (IsElement(&value))
        {
            // The value moves when the elements shift: take it out first.
            T temp(std::move(value));
            InsertMoved(index, temp);
        }
        else
            InsertMoved(index, value);
    }

    /// Insert every element of a vector before the index.
    void Insert(unsigned index, const Vector& vector) { InsertElements(index, vector.Buffer(), vector.size_); }

    /// Insert an element before the position; returns its iterator.
    Iterator Insert(const ConstIterator& dest, const T& value)
    {
        const unsigned index = this->IndexOfIterator(dest);
        InsertElements(index, &value, 1);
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
        T* buffer = Buffer();
        std::move(buffer + index + count, buffer + size_, buffer + index);
        Truncate(size_ - count);
    }

    /// Remove everything; the capacity stays.
    void Clear() { Truncate(0); }

    /// Change the size; new elements are default constructed.
    void Resize(unsigned newSize) { ResizeImpl<false>(newSize, nullptr); }

    /// Change the size; new elements are copied from the source array of (newSize - size) elements (which
    /// may lie inside this vector), or default constructed when it is null.
    void Resize(unsigned newSize, const T* source)
    {
        if (source)
            ResizeImpl<true>(newSize, source);
        else
            ResizeImpl<false>(newSize, nullptr);
    }

    /// Set the capacity to the request, but never below the size. Can shrink the buffer.
    void Reserve(unsigned newCapacity)
    {
        if (newCapacity < size_)
            newCapacity = size_;
        if (newCapacity == capacity_)
            return;
        unsigned char* newBuffer = newCapacity ? AllocateBuffer<T>(newCapacity) : nullptr;
        Relocate(reinterpret_cast<T*>(newBuffer), Buffer(), size_);
        FreeBuffer<T>(buffer_);
        buffer_ = newBuffer;
        capacity_ = newCapacity;
    }

    /// Release the spare slots.
    void Compact() { Reserve(size_); }

    T* Buffer() { return reinterpret_cast<T*>(buffer_); }
    const T* Buffer() const { return reinterpret_cast<const T*>(buffer_); }

private:
    /// Move count elements into uninitialised memory and destroy the sources.
    static void Relocate(T* dest, T* src, unsigned count)
    {
        if (!count)
            return;
        std::uninitialized_move(src, src + count, dest);
        std::destroy(src, src + count);
    }

    template <bool Copy> static void ConstructElements(T* dest, unsigned count, const T* source)
    {
        if constexpr (Copy)
            std::uninitialized_copy(source, source + count, dest);
        else
            std::uninitialized_value_construct(dest, dest + count);
    }

    /// Destroy the elements from newSize on (newSize not above the size).
    void Truncate(unsigned newSize)
    {
        std::destroy(Buffer() + newSize, Buffer() + size_);
        size_ = newSize;
    }

    template <bool Copy> void ResizeImpl(unsigned newSize, const T* source)
    {
        if (newSize < size_)
            std::destroy(Buffer() + newSize, Buffer() + size_);
        else if (newSize > size_)
        {
            if (newSize > capacity_)
            {
                const unsigned newCapacity = GrowCapacity(capacity_, newSize);
                unsigned char* newBuffer = AllocateBuffer<T>(newCapacity);
                T* newElements = reinterpret_cast<T*>(newBuffer);
                // The source may be inside the old buffer: copy it before the old elements go away.
                ConstructElements<Copy>(newElements + size_, newSize - size_, source);
                Relocate(newElements, Buffer(), size_);
                FreeBuffer<T>(buffer_);
                buffer_ = newBuffer;
                capacity_ = newCapacity;
            }
            else
                ConstructElements<Copy>(Buffer() + size_, newSize - size_, source);
        }
        size_ = newSize;
    }

    /// Insert count copies from source before the index (clamped to the size). The source may lie inside
    /// this vector.
    void InsertElements(unsigned index, const T* source, unsigned count)
    {
        if (!count)
            return;
        if (IsElement(source))
        {
            Vector copy(source, count);
            InsertElements(index, copy.Buffer(), count);
            return;
        }
        if (index > size_)
            index = size_;
        const unsigned newSize = CheckedAdd(size_, count);
        if (newSize > capacity_)
        {
            const unsigned newCapacity = GrowCapacity(capacity_, newSize);
            unsigned char* newBuffer = AllocateBuffer<T>(newCapacity);
            T* newElements = reinterpret_cast<T*>(newBuffer);
            std::uninitialized_copy(source, source + count, newElements + index);
            T* buffer = Buffer();
            Relocate(newElements, buffer, index);
            Relocate(newElements + index + count, buffer + index, size_ - index);
            FreeBuffer<T>(buffer_);
            buffer_ = newBuffer;
            capacity_ = newCapacity;
        }
        else
        {
            T* buffer = Buffer();
            T* position = buffer + index;
            T* end = buffer + size_;
            const unsigned tail = size_ - index;
            if (tail > count)
            {
                std::uninitialized_move(end - count, end, end);
                std::move_backward(position, end - count, end);
                std::copy(source, source + count, position);
            }
            else
            {
                std::uninitialized_copy(source + tail, source + count, end);
                std::uninitialized_move(position, end, position + count);
                std::copy(source, source + tail, position);
            }
        }
        size_ = newSize;
    }

    /// Insert one element moved from value (which is not in this vector).
    void InsertMoved(unsigned index, T& value)
    {
        if (index >= size_)
        {
            EmplaceBack(std::move(value));
            return;
        }
        // Open a slot at the end, shift the tail up by one and move the value into the gap.
        EmplaceBack(std::move(this->Back()));
        T* buffer = Buffer();
        std::move_backward(buffer + index, buffer + size_ - 2, buffer + size_ - 1);
        buffer[index] = std::move(value);
    }
};

/// Exchange two vectors without copying elements.
template <class T> inline void Swap(Vector<T>& first, Vector<T>& second) noexcept { first.Swap(second); }

}
