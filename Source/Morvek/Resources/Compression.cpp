#include <Morvek/Resources/Compression.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <lz4.h>
#include <lz4hc.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace Morvek
{

/// One packed byte decodes to at most 255 bytes: only a match-length extension byte yields that much,
/// every other byte of a block yields fewer.
static constexpr std::uint64_t MAX_BLOCK_RATIO = 255;

/// The bytes of an in-memory stream from its position on, so that they need not be copied out first;
/// null for streams that do not live in memory.
static const unsigned char* BytesInMemory(Deserializer& source)
{
    if (auto* memory = dynamic_cast<MemoryBuffer*>(&source))
        return memory->GetData() + memory->GetPosition();
    if (auto* vector = dynamic_cast<VectorBuffer*>(&source))
        return vector->GetBuffer().Buffer() + vector->GetPosition();
    return nullptr;
}

/// Take count bytes from the source: in place when it lives in memory, else read into scratch.
/// Null when the source holds fewer.
static const unsigned char* TakeBytes(Deserializer& source, unsigned count, std::unique_ptr<unsigned char[]>& scratch)
{
    if (source.GetPosition() > source.GetSize() || count > source.GetSize() - source.GetPosition())
        return nullptr;
    if (const unsigned char* bytes = BytesInMemory(source))
    {
        source.Seek(source.GetPosition() + count);
        return bytes;
    }
    scratch.reset(new unsigned char[count]);
    if (source.Read(scratch.get(), count) != count)
        return nullptr;
    return scratch.get();
}

bool WriteCompressedStream(Serializer& dest, Deserializer& source)
{
    const unsigned count = source.GetPosition() < source.GetSize() ? source.GetSize() - source.GetPosition() : 0;
    if (!count)
    {
        bool success = dest.WriteUInt(0);
        success &= dest.WriteUInt(0);
        return success;
    }
    // Larger input does not fit one block; refuse it rather than write an empty one.
    if (count > static_cast<unsigned>(LZ4_MAX_INPUT_SIZE))
        return false;

    std::unique_ptr<unsigned char[]> scratch;
    const unsigned char* input = TakeBytes(source, count, scratch);
    if (!input)
        return false;

    const int bound = LZ4_compressBound(static_cast<int>(count));
    std::unique_ptr<unsigned char[]> packed(new unsigned char[bound]);
    const int packedSize = LZ4_compress_HC(reinterpret_cast<const char*>(input), reinterpret_cast<char*>(packed.get()),
        static_cast<int>(count), bound, LZ4HC_CLEVEL_DEFAULT);
    if (packedSize <= 0)
        return false;

    bool success = dest.WriteUInt(count);
    success &= dest.WriteUInt(static_cast<unsigned>(packedSize));
    success &= dest.Write(packed.get(), static_cast<unsigned>(packedSize)) == static_cast<unsigned>(packedSize);
    return success;
}

bool ReadCompressedStream(Serializer& dest, Deserializer& source)
{
    if (source.GetPosition() >= source.GetSize())
        return false;

    unsigned header[2];
    if (source.Read(header, sizeof header) != sizeof header)
        return false;
    const unsigned unpackedSize = header[0];
    const unsigned packedSize = header[1];
    if (!unpackedSize && !packedSize)
        return true;

    // Refuse sizes no block of this packed size can produce before allocating anything for them.
    const unsigned left = source.GetSize() - source.GetPosition();
    if (!packedSize || packedSize > left || packedSize > static_cast<unsigned>(INT_MAX) ||
        unpackedSize > static_cast<unsigned>(INT_MAX) || unpackedSize > MAX_BLOCK_RATIO * packedSize)
        return false;

    std::unique_ptr<unsigned char[]> scratch;
    const char* packed = reinterpret_cast<const char*>(TakeBytes(source, packedSize, scratch));
    if (!packed)
        return false;

    // Decode straight into a vector buffer that is being appended to; trim it back if the block is bad.
    auto* vector = dynamic_cast<VectorBuffer*>(&dest);
    if (vector && static_cast<Deserializer*>(vector) != &source && unpackedSize &&
        vector->GetPosition() == vector->GetSize() && unpackedSize <= 0xffffffffu - vector->GetSize())
    {
        const unsigned oldSize = vector->GetSize();
        vector->Resize(oldSize + unpackedSize);
        char* out = reinterpret_cast<char*>(vector->GetData()) + oldSize;
        const int decoded =
            LZ4_decompress_safe(packed, out, static_cast<int>(packedSize), static_cast<int>(unpackedSize));
        if (decoded < 0 || static_cast<unsigned>(decoded) != unpackedSize)
        {
            vector->Resize(oldSize);
            return false;
        }
        vector->Seek(oldSize + unpackedSize);
        return true;
    }

    // One spare byte keeps the output pointer valid for a block that claims to decode to nothing.
    std::unique_ptr<unsigned char[]> unpacked(new unsigned char[static_cast<std::size_t>(unpackedSize) + 1]);
    const int decoded = LZ4_decompress_safe(packed, reinterpret_cast<char*>(unpacked.get()),
        static_cast<int>(packedSize), static_cast<int>(unpackedSize));
    if (decoded < 0 || static_cast<unsigned>(decoded) != unpackedSize)
        return false;
    return dest.Write(unpacked.get(), unpackedSize) == unpackedSize;
}

VectorBuffer CompressVectorBuffer(VectorBuffer& source)
{
    VectorBuffer ret;
    source.Seek(0);
    WriteCompressedStream(ret, source);
    ret.Seek(0);
    return ret;
}

VectorBuffer DecompressVectorBuffer(VectorBuffer& source)
{
    VectorBuffer ret;
    source.Seek(0);
    ReadCompressedStream(ret, source);
    ret.Seek(0);
    return ret;
}

}
