// Stream over a growable byte vector that it owns.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

namespace Morvek
{

/// Reads and writes an owned byte vector; writing past the end extends it. The general scratch stream. The bytes
/// from the position on are the typed readers' window.
class VectorBuffer : public Deserializer, public Serializer
{
public:
    VectorBuffer() = default;
    /// Filled with up to size bytes from the source's current position.
    VectorBuffer(Deserializer& source, unsigned size);
    /// Filled with a copy of the bytes.
    explicit VectorBuffer(const PODVector<unsigned char>& data);
    VectorBuffer(const VectorBuffer& buffer);
    VectorBuffer(VectorBuffer&& buffer) noexcept;
    VectorBuffer& operator=(const VectorBuffer& rhs);
    VectorBuffer& operator=(VectorBuffer&& rhs) noexcept;

    unsigned Read(void* dest, unsigned size) override;
    /// Clamped to the size; never grows the buffer.
    unsigned Seek(unsigned position) override;
    unsigned Write(const void* data, unsigned size) override;

    /// Replace the content with up to size bytes read from the source; position 0.
    void SetData(Deserializer& source, unsigned size);
    /// Replace the content with a copy of the bytes; position 0.
    void SetData(const PODVector<unsigned char>& data);
    /// Remove every byte.
    void Clear();
    /// Change the size (new bytes uninitialised); the position is lowered to fit.
    void Resize(unsigned size);

    /// First byte, or null when empty.
    unsigned char* GetData() { return size_ ? buffer_.Buffer() : nullptr; }
    const unsigned char* GetData() const { return size_ ? buffer_.Buffer() : nullptr; }
    const PODVector<unsigned char>& GetBuffer() const { return buffer_; }

private:
    /// Show the typed readers the bytes from the position on; after every move of the position or the bytes.
    void ShowRest() { SetWindow(buffer_.Buffer() + position_, buffer_.Buffer() + size_); }

    PODVector<unsigned char> buffer_;
};

}
