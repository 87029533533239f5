/*
 * Each constructor sets the size, 0 for a null pointer, and the read-only flag. Every move of
 * position_ goes through ShowRest, so the typed readers' window always starts at the position.
 * Reads and writes clamp to the bytes left, keeping position_ at most size_.
 */
#include <Morvek/Resources/MemoryBuffer.h>

#include <cstring>

namespace Morvek
{

MemoryBuffer::MemoryBuffer(const PODVector<unsigned char>& data) :
    Deserializer(data.Size()),
    buffer_(const_cast<unsigned char*>(data.Buffer())),
    readOnly_(true)
{
    ShowRest();
}

MemoryBuffer::MemoryBuffer(void* data, unsigned size) :
    Deserializer(data ? size : 0),
    buffer_(static_cast<unsigned char*>(data)),
    readOnly_(false)
{
    ShowRest();
}

MemoryBuffer::MemoryBuffer(const void* data, unsigned size) :
    Deserializer(data ? size : 0),
    buffer_(static_cast<unsigned char*>(const_cast<void*>(data))),
    readOnly_(true)
{
    ShowRest();
}

unsigned MemoryBuffer::Read(void* dest, unsigned size)
{
    // With size 10 and position 8, a request for 5 bytes copies 2 and leaves the position at 10;
    // at the end it returns 0.
    if (size > size_ - position_)
        size = size_ - position_;
    if (!size)
        return 0;
    memcpy(dest, buffer_ + position_, size);
    position_ += size;
    ShowRest();
    return size;
}

unsigned MemoryBuffer::Seek(unsigned position)
{
    position_ = position > size_ ? size_ : position;
    ShowRest();
    return position_;
}

unsigned MemoryBuffer::Write(const void* data, unsigned size)
{
    // A read-only stream reports 0 bytes written and leaves the position where it was.
    if (readOnly_)
        return 0;
    if (size > size_ - position_)
        size = size_ - position_;
    if (!size)
        return 0;
    memcpy(buffer_ + position_, data, size);
    position_ += size;
    ShowRest();
    return size;
}

}
