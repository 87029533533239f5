// Abstract stream that bytes are read from, with the typed readers of the shared binary encoding.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Variant.h>

#include <algorithm>
#include <cstdint>

namespace Morvek
{

class VectorBuffer;

/// Nesting of variant vectors and maps a reader accepts; deeper data is refused as corrupt.
static constexpr unsigned MAX_VARIANT_NESTING = 64;

/// Stream that bytes are read from. Concrete streams supply Read and Seek and keep position and size
/// current; the typed readers here fix the little-endian, unpadded encoding of every value kind.
///
/// A stream that holds the bytes ahead of its position in memory may show them to the typed readers as a window
/// (SetWindow): the readers copy from it in place and call Read only for bytes past its end, which spares a binary
/// load a virtual call per value.
///
/// Typed readers always return a defined value: bytes missing at the end of the stream read as zero,
/// and a container whose count cannot fit in the bytes that remain (or that nests too deeply) reads as
/// empty with the stream moved to its end. Either case marks the stream with a read failure, which
/// stays set until ClearReadFailed, so a loader checks HasReadFailed once after reading a record.
class Deserializer
{
public:
    Deserializer() noexcept;
    explicit Deserializer(unsigned size) noexcept;
    virtual ~Deserializer();

    /// Copy up to size bytes from the current position and advance; returns the count copied.
    virtual unsigned Read(void* dest, unsigned size) = 0;
    /// Move the read position; each stream says how it clamps. Returns the new position.
    virtual unsigned Seek(unsigned position) = 0;
    /// Name of the stream (a file name); empty by default.
    virtual const String& GetName() const;
    /// Checksum of the whole content; 0 by default.
    virtual unsigned GetChecksum();

    unsigned GetPosition() const { return position_; }
    unsigned GetSize() const { return size_; }
    bool IsEof() const { return position_ >= size_; }
    /// Whether the size is only what the data claims (the decoded size of a compressed package entry)
    /// rather than bytes known to be there.
    bool IsSizeDeclared() const { return sizeDeclared_; }
    /// Whether a typed reader ran out of bytes or refused a count or nesting since the last clear.
    bool HasReadFailed() const { return readFailed_; }
    void ClearReadFailed() { readFailed_ = false; }

    int ReadInt();
    unsigned ReadUInt();
    short ReadShort();
    unsigned short ReadUShort();
    signed char ReadByte();
    unsigned char ReadUByte();
    /// Any non-zero byte is true.
    bool ReadBool();
    float ReadFloat();
    IntRect ReadIntRect();
    IntVector2 ReadIntVector2();
    /// Read back as a defined rectangle.
    Rect ReadRect();
    Vector2 ReadVector2();
    Vector3 ReadVector3();
    /// Three signed 16-bit coordinates scaled by maxAbsCoord / 32767.
    Vector3 ReadPackedVector3(float maxAbsCoord);
    Vector4 ReadVector4();
    Quaternion ReadQuaternion();
    /// Four signed 16-bit components (w first), normalised.
    Quaternion ReadPackedQuaternion();
    Matrix3 ReadMatrix3();
    Matrix3x4 ReadMatrix3x4();
    Matrix4 ReadMatrix4();
    Color ReadColor();
    /// Read back as a defined box.
    BoundingBox ReadBoundingBox();
    /// Bytes up to a zero byte (not stored) or the end of the stream.
    String ReadString();
    /// The same into an existing string, which keeps its buffer when the text fits.
    void ReadString(String& dest);
    /// ReadString appends a text to its string in pieces of this many bytes.
    static constexpr unsigned STRING_READ_PIECE = 64;
    /// Exactly four bytes, no terminator.
    String ReadFileID();
    StringHash ReadStringHash();
    /// A VLE byte count, then the bytes.
    PODVector<unsigned char> ReadBuffer();
    ResourceRef ReadResourceRef();
    ResourceRefList ReadResourceRefList();
    /// A type byte, then the value. Pointers come back as a null VAR_VOIDPTR; unknown types as empty.
    Variant ReadVariant();
    /// The value alone, for a type known beforehand.
    Variant ReadVariant(VariantType type);
    /// The value of a type known beforehand, read into dest. A dest already holding a plain value or a string
    /// keeps its storage, so a loader reading record after record of the same types makes no value per read;
    /// containers are read as new values.
    void ReadVariant(VariantType type, Variant& dest);
    VariantVector ReadVariantVector();
    VariantMap ReadVariantMap();
    /// Variable-length unsigned of one to four bytes; at most 0x1FFFFFFF.
    unsigned ReadVLE();
    /// The low 24 bits of an unsigned, in three bytes.
    unsigned ReadNetID();
    /// Characters up to LF, CR or CR LF, or the end of the stream; the terminator is not stored.
    String ReadLine();
    /// A new buffer holding up to size bytes read from this stream.
    VectorBuffer ReadVectorBuffer(unsigned size);
    /// Exactly size bytes from the current position in a new array with spare bytes of room after them,
    /// or null when fewer arrive or memory runs out. From a stream whose size is only declared the array
    /// grows with the bytes that arrive, so a claim the data cannot back costs no memory.
    SharedArrayPtr<unsigned char> ReadBytes(unsigned size, unsigned spare = 0);
    /// Read up to size bytes into storage that grow(capacity, bytes read so far) enlarges to capacity bytes,
    /// keeping those read, and returns (null when it cannot); returns how many bytes were read. The storage is
    /// sized once to size plus spare bytes, or, from a stream whose size is only declared, grows a piece at a
    /// time as the bytes arrive.
    template <class Grow> unsigned ReadGrowing(unsigned size, unsigned spare, Grow&& grow);
    /// Up to size bytes into dest, which ends sized to the bytes that arrived; returns their count.
    unsigned ReadGrowing(PODVector<unsigned char>& dest, unsigned size);

protected:
    /// Show the typed readers the bytes from next up to end, next being the byte at the current position. Every
    /// change of the position other than by those readers must move the window along or empty it (SetWindow with
    /// next == end), and the window never reaches past the stream's size.
    void SetWindow(const unsigned char* next, const unsigned char* end)
    {
        window_ = next;
        windowEnd_ = end;
    }

    unsigned position_;
    unsigned size_;
    /// Set by streams whose size comes from a header that decoding has yet to bear out.
    bool sizeDeclared_ = false;
    /// The byte at the current position while the window holds it; the typed readers advance it with the position.
    const unsigned char* window_ = nullptr;
    /// One past the last byte of the window.
    const unsigned char* windowEnd_ = nullptr;

private:
    /// Read exactly size bytes; missing bytes become zero and mark the failure.
    void ReadExact(void* dest, unsigned size);
    /// The part of ReadExact past the window, apart so that the copy from the window stays small where it is inlined.
    void ReadExactPastWindow(void* dest, unsigned size);
    void MissingBytes(void* dest, unsigned got, unsigned size);
    /// Whether count items of at least minBytes each can fit in the bytes left; else refuse the data.
    bool CountFits(unsigned count, unsigned minBytes);
    /// Give up on the rest of the stream: mark the failure and move to its end.
    void Refuse();

    /// depth counts the containers the value sits in; a container's own depth starts at 1.
    Variant ReadVariantValue(VariantType type, unsigned depth);
    void ReadVariantVectorInto(VariantVector& vector, unsigned depth);
    void ReadVariantMapInto(VariantMap& map, unsigned depth);

    bool readFailed_ = false;
};

template <class Grow> unsigned Deserializer::ReadGrowing(unsigned size, unsigned spare, Grow&& grow)
{
    // The first piece of a declared size; each later piece is as large as everything before it.
    constexpr uint64_t FIRST_PIECE = 64 * 1024;
    const uint64_t total = static_cast<uint64_t>(size) + spare;
    uint64_t capacity = sizeDeclared_ && size > FIRST_PIECE ? FIRST_PIECE : total;
    unsigned got = 0;
    while (unsigned char* dest = grow(capacity, got))
    {
        const unsigned piece = static_cast<unsigned>(std::min<uint64_t>(capacity, size) - got);
        const unsigned read = piece ? Read(dest + got, piece) : 0;
        got += read;
        if (got == size || read < piece)
            break;
        capacity = std::min(capacity * 2, total);
    }
    return got;
}

}
