/*
 * Implements a read/write stream over a byte vector the object owns. Reads copy bytes from the
 * current position up to size_, and writes overwrite at the position, growing the vector when they
 * pass the end. Every step that moves the position or changes the bytes ends with ShowRest.
 * ShowRest points the Deserializer window at the bytes from position_ to size_, so the typed
 * readers always see the same data as Read. Copies and moves keep the source's position.
 */
#include <Morvek/Resources/VectorBuffer.h>

#include <cstring>

namespace Morvek
{

VectorBuffer::VectorBuffer(Deserializer& source, unsigned size) { SetData(source, size); }

VectorBuffer::VectorBuffer(const PODVector<unsigned char>& data) { SetData(data); }

// ShowRest runs only after buffer_ holds the copied bytes, because the window must point into this
// object's own storage and not into the source's.
VectorBuffer::VectorBuffer(const VectorBuffer& buffer) :
    Deserializer(buffer.size_),
    Serializer(),
    buffer_(buffer.buffer_)
{
    position_ = buffer.position_;
    ShowRest();
}

// The new window is built from the moved storage, and then the source is emptied so its window no
// longer points at bytes it has lost.
VectorBuffer::VectorBuffer(VectorBuffer&& buffer) noexcept :
    Deserializer(buffer.size_),
    Serializer(),
    buffer_(static_cast<PODVector<unsigned char>&&>(buffer.buffer_))
{
    position_ = buffer.position_;
    ShowRest();
    // The moved-from buffer's window showed the bytes that now belong to this one.
    buffer.position_ = 0;
    buffer.size_ = 0;
    buffer.ShowRest();
}

VectorBuffer& VectorBuffer::operator=(const VectorBuffer& rhs)
{
    if (&rhs != this)
    {
        buffer_ = rhs.buffer_;
        position_ = rhs.position_;
        size_ = rhs.size_;
        ShowRest();
    }
    return *this;
}

// The same steps as the move constructor: rebuild this window, then empty the source's window.
VectorBuffer& VectorBuffer::operator=(VectorBuffer&& rhs) noexcept
{
    if (&rhs != this)
    {
        buffer_ = static_cast<PODVector<unsigned char>&&>(rhs.buffer_);
        position_ = rhs.position_;
        size_ = rhs.size_;
        ShowRest();
        rhs.position_ = 0;
        rhs.size_ = 0;
        rhs.ShowRest();
    }
    return *this;
}

unsigned VectorBuffer::Read(void* dest, unsigned size)
{
    // Clamp to what is left. For example, size_ 10, position_ 7 and a request for 5 give 3. This
    // relies on position_ never passing size_, which Seek and Resize keep.
    if (size > size_ - position_)
        size = size_ - position_;
    if (!size)
        return 0;
    memcpy(dest, buffer_.Buffer() + position_, size);
    position_ += size;
    ShowRest();
    return size;
}

unsigned VectorBuffer::Seek(unsigned position)
{
    position_ = position > size_ ? size_ : position;
    ShowRest();
    return position_;
}

unsigned VectorBuffer::Write(const void* data, unsigned size)
{
    if (!size)
        return 0;
    // Sizes are 32-bit: a write that would pass 4 GiB takes only what still fits.
    if (size > 0xffffffffu - position_)
        size = 0xffffffffu - position_;
    // A write that passes the end grows the buffer to exactly the new end. For example, position
    // 8, size 10 and a 5-byte write give size 13.
    if (position_ + size > size_)
    {
        size_ = position_ + size;
        buffer_.Resize(size_);
    }
    // The pointer is taken after Resize, so it refers to the resized storage.
    memcpy(buffer_.Buffer() + position_, data, size);
    position_ += size;
    ShowRest();
    return size;
}

// For example, a source of size 100 at position 90 asked for 50 gives left = 10, so size becomes
// 10.
void VectorBuffer::SetData(Deserializer& source, unsigned size)
{
    // Never allocate for more than the source can still deliver.
    const unsigned left = source.GetPosition() < source.GetSize() ? source.GetSize() - source.GetPosition() : 0;
    if (size > left)
        size = left;
    // A size that is only declared grows the buffer with the bytes that arrive.
    const unsigned actual = source.ReadGrowing(buffer_, size);
    position_ = 0;
    // The size is the count actually read, which can be less than requested.
    size_ = actual;
    ShowRest();
}

void VectorBuffer::SetData(const PODVector<unsigned char>& data)
{
    buffer_ = data;
    position_ = 0;
    size_ = data.Size();
    ShowRest();
}

void VectorBuffer::Clear()
{
    buffer_.Clear();
    position_ = 0;
    size_ = 0;
    ShowRest();
}

// The position is lowered to fit. For example, position 20 with a resize to 8 leaves position 8.
void VectorBuffer::Resize(unsigned size)
{
    buffer_.Resize(size);
    size_ = size;
    if (position_ > size_)
        position_ = size_;
    ShowRest();
}

}
