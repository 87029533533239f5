// Stream over a fixed block of memory that its creator owns.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

namespace Morvek
{

/// Reads and writes a block of memory in place. The block is not copied and never changes size, so it
/// must outlive the stream; a stream made over constant memory writes nothing. The rest of the block from the
/// position on is the typed readers' window.
class MemoryBuffer : public Deserializer, public Serializer
{
public:
    /// Read-only over the vector's elements.
    explicit MemoryBuffer(const PODVector<unsigned char>& data);
    /// Writable over size bytes; a null pointer gives an empty stream.
    MemoryBuffer(void* data, unsigned size);
    /// Read-only over size bytes; a null pointer gives an empty stream.
    MemoryBuffer(const void* data, unsigned size);

    unsigned Read(void* dest, unsigned size) override;
    /// Clamped to the size.
    unsigned Seek(unsigned position) override;
    /// Writes up to the end of the block; never grows it.
    unsigned Write(const void* data, unsigned size) override;

    /// Start of the block.
    unsigned char* GetData() { return buffer_; }
    const unsigned char* GetData() const { return buffer_; }
    bool IsReadOnly() const { return readOnly_; }

private:
    /// Show the typed readers the block from the position on; after every move of the position.
    void ShowRest() { SetWindow(buffer_ + position_, buffer_ + size_); }

    unsigned char* buffer_;
    bool readOnly_;
};

}
