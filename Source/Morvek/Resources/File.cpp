#include <Morvek/Resources/File.h>

#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/PackageFile.h>

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Morvek
{

namespace
{

/// Bytes of a compressed block's header: unpacked and packed size, two little-endian 16-bit values.
constexpr unsigned BLOCK_HEADER_SIZE = 4;
/// Bytes read at a time when checksumming (a read-ahead's pieces are as large, so that a read failing midway
/// stops its checksum at the same place).
constexpr unsigned CHECKSUM_BLOCK_SIZE = 16384;

/// Powers of the checksum's factor, for folding eight bytes into the running value at once.
constexpr unsigned CHECKSUM_FACTOR[9] = {1u, 65599u, 65599u * 65599u, 65599u * 65599u * 65599u,
    65599u * 65599u * 65599u * 65599u, 65599u * 65599u * 65599u * 65599u * 65599u,
    65599u * 65599u * 65599u * 65599u * 65599u * 65599u, 65599u * 65599u * 65599u * 65599u * 65599u * 65599u * 65599u,
    65599u * 65599u * 65599u * 65599u * 65599u * 65599u * 65599u * 65599u};

/// The native path: separators are "/" here, whatever the caller wrote.
String NativePath(const String& fileName) { return fileName.Replaced('\\', '/'); }

}

namespace
{

/// Folds eight bytes at a time: the products are independent and only one multiplication waits for the previous
/// value, which is what limits the byte-by-byte loop on files of many megabytes; the arithmetic modulo 2^32 gives the
/// same value.
unsigned FoldChecksumBy8(unsigned checksum, const unsigned char* bytes, unsigned size)
{
    unsigned i = 0;
    for (; i + 8 <= size; i += 8)
    {
        checksum = checksum * CHECKSUM_FACTOR[8] + bytes[i] * CHECKSUM_FACTOR[7] + bytes[i + 1] * CHECKSUM_FACTOR[6] +
            bytes[i + 2] * CHECKSUM_FACTOR[5] + bytes[i + 3] * CHECKSUM_FACTOR[4] + bytes[i + 4] * CHECKSUM_FACTOR[3] +
            bytes[i + 5] * CHECKSUM_FACTOR[2] + bytes[i + 6] * CHECKSUM_FACTOR[1] + bytes[i + 7];
    }
    for (; i < size; ++i)
        checksum = checksum * CHECKSUM_FACTOR[1] + bytes[i];
    return checksum;
}

#if defined(__x86_64__) && defined(__GNUC__)
/// Folds 32 bytes at a time in 32 lanes: lane j holds the running checksum of the bytes at j modulo 32, each step
/// times the factor's 32nd power; at the end each lane is weighted by the power its place in the 32 asks, and the
/// value the lanes started from by the power of the whole length folded. A scene file of megabytes is checksummed
/// while it loads, so this is most of a load's arithmetic per byte.
__attribute__((target("avx2"))) unsigned FoldChecksumBy32(unsigned checksum, const unsigned char* bytes, unsigned size)
{
    constexpr unsigned F8 = CHECKSUM_FACTOR[8];
    constexpr unsigned F16 = F8 * F8;
    constexpr unsigned F32 = F16 * F16;
    const unsigned chunks = size / 32;
    if (chunks)
    {
        const __m256i step = _mm256_set1_epi32(static_cast<int>(F32));
        __m256i lanes[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
            _mm256_setzero_si256()};
        unsigned start = checksum;
        for (unsigned c = 0; c < chunks; ++c)
        {
            const unsigned char* chunk = bytes + 32 * c;
            for (int v = 0; v < 4; ++v)
            {
                const __m256i eight =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chunk + 8 * v)));
                lanes[v] = _mm256_add_epi32(_mm256_mullo_epi32(lanes[v], step), eight);
            }
            start *= F32;
        }
        // Lane l of vector v stands for byte 8v + l of a chunk, whose weight is the factor to the 31 - 8v - l.
        __m256i sum = _mm256_setzero_si256();
        unsigned high = 1;
        for (int v = 3; v >= 0; --v)
        {
            alignas(32) unsigned weights[8];
            for (int l = 7; l >= 0; --l)
            {
                weights[l] = high;
                high *= CHECKSUM_FACTOR[1];
            }
            sum = _mm256_add_epi32(sum,
                _mm256_mullo_epi32(lanes[v], _mm256_load_si256(reinterpret_cast<const __m256i*>(weights))));
        }
        alignas(32) unsigned parts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sum);
        checksum = start;
        for (unsigned part : parts)
            checksum += part;
    }
    return FoldChecksumBy8(checksum, bytes + 32 * chunks, size - 32 * chunks);
}
#endif

}

unsigned File::FoldChecksum(unsigned checksum, const void* data, unsigned size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        return FoldChecksumBy32(checksum, bytes, size);
#endif
    return FoldChecksumBy8(checksum, bytes, size);
}

File::File(Context* context) :
    Object(context),
    mode_(FILE_READ),
    handle_(nullptr),
    readBufferOffset_(0),
    readBufferSize_(0),
    offset_(0),
    checksum_(0),
    compressed_(false),
    readSyncNeeded_(false),
    writeSyncNeeded_(false),
    blockFailed_(false),
    readBufferCapacity_(0),
    inputBufferCapacity_(0)
{
}

File::File(Context* context, const String& fileName, FileMode mode) : File(context) { Open(fileName, mode); }

File::File(Context* context, PackageFile* package, const String& fileName) : File(context) { Open(package, fileName); }

File::~File() { Close(); }

bool File::Open(const String& fileName, FileMode mode)
{
    Close();

    if (FileSystem* fileSystem = GetSubsystem<FileSystem>())
    {
        if (!fileSystem->CheckAccess(GetPath(fileName)))
            return false;
    }
    if (fileName.Empty())
        return false;

    const String path = NativePath(fileName);
    Platform::FileOpenMode openMode = Platform::FileOpenMode::Read;
    if (mode == FILE_WRITE)
        openMode = Platform::FileOpenMode::Write;
    else if (mode == FILE_READWRITE)
        openMode = Platform::FileOpenMode::ReadWrite;
    handle_ = Platform::OpenFile(path.CString(), openMode);
    // Read-write creates the file when there is none to update.
    if (!handle_ && mode == FILE_READWRITE)
        handle_ = Platform::OpenFile(path.CString(), Platform::FileOpenMode::ReadWriteCreate);
    if (!handle_)
        return false;

    name_ = fileName;
    mode_ = mode;
    position_ = 0;
    offset_ = 0;
    checksum_ = 0;
    compressed_ = false;
    sizeDeclared_ = false;
    readSyncNeeded_ = false;
    writeSyncNeeded_ = false;
    // Positions are 32-bit: a larger file shows its first 4 GB.
    size_ = (unsigned)std::min<uint64_t>(Platform::GetFileSize(handle_), UINT_MAX);
    return true;
}

bool File::Open(PackageFile* package, const String& fileName)
{
    Close();

    if (!package)
        return false;
    const PackageEntry* entry = package->GetEntry(fileName);
    if (!entry)
        return false;

    handle_ = Platform::OpenFile(NativePath(package->GetName()).CString(), Platform::FileOpenMode::Read);
    if (!handle_)
        return false;

    name_ = fileName;
    mode_ = FILE_READ;
    offset_ = entry->offset_;
    checksum_ = entry->checksum_;
    position_ = 0;
    size_ = entry->size_;
    compressed_ = package->IsCompressed();
    // A compressed entry's size is the package's claim until its blocks have decoded.
    sizeDeclared_ = compressed_;
    readSyncNeeded_ = false;
    writeSyncNeeded_ = false;
    Platform::SeekFile(handle_, offset_);
    return true;
}

unsigned File::Read(void* dest, unsigned size)
{
    if (!handle_ || mode_ == FILE_WRITE)
        return 0;
    size = std::min(size, size_ - std::min(position_, size_));
    if (!size)
        return 0;

    if (compressed_)
    {
        unsigned char* out = static_cast<unsigned char*>(dest);
        unsigned left = size;
        while (left)
        {
            if (readBufferOffset_ >= readBufferSize_)
            {
                // A block the request takes whole skips the copy through the read buffer.
                const unsigned blockSize = ReadBlock(out, left);
                if (!blockSize)
                    break;
                if (!readBufferSize_)
                {
                    out += blockSize;
                    left -= blockSize;
                    continue;
                }
            }
            const unsigned copySize = std::min(readBufferSize_ - readBufferOffset_, left);
            memcpy(out, readBuffer_.Get() + readBufferOffset_, copySize);
            out += copySize;
            readBufferOffset_ += copySize;
            left -= copySize;
        }
        const unsigned delivered = size - left;
        position_ += delivered;
        return delivered;
    }

    if (readSyncNeeded_)
    {
        Platform::SeekFile(handle_, (uint64_t)position_ + offset_);
        readSyncNeeded_ = false;
    }
    if (Platform::ReadFile(handle_, dest, size) != size)
    {
        // Nothing counts as read: the next request starts at the same place.
        Platform::SeekFile(handle_, (uint64_t)position_ + offset_);
        return 0;
    }
    position_ += size;
    writeSyncNeeded_ = true;
    return size;
}

unsigned File::ReadBlock(unsigned char* direct, unsigned directSize)
{
    readBufferOffset_ = 0;
    readBufferSize_ = 0;
    if (blockFailed_)
        return 0;

    unsigned char header[BLOCK_HEADER_SIZE];
    if (Platform::ReadFile(handle_, header, BLOCK_HEADER_SIZE) != BLOCK_HEADER_SIZE)
    {
        blockFailed_ = true;
        return 0;
    }
    MemoryBuffer headerBuffer(static_cast<const void*>(header), BLOCK_HEADER_SIZE);
    const unsigned unpackedSize = headerBuffer.ReadUShort();
    const unsigned packedSize = headerBuffer.ReadUShort();
    if (!unpackedSize || !packedSize)
    {
        blockFailed_ = true;
        return 0;
    }

    // The buffers are sized from the first block; a later, larger block grows them.
    const bool toBuffer = !direct || unpackedSize > directSize;
    if (toBuffer && unpackedSize > readBufferCapacity_)
    {
        readBuffer_ = new unsigned char[unpackedSize];
        readBufferCapacity_ = unpackedSize;
    }
    const unsigned inputSize = std::max(packedSize, unpackedSize + unpackedSize / 255 + 16);
    if (inputSize > inputBufferCapacity_)
    {
        inputBuffer_ = new unsigned char[inputSize];
        inputBufferCapacity_ = inputSize;
    }

    if (Platform::ReadFile(handle_, inputBuffer_.Get(), packedSize) != packedSize)
    {
        blockFailed_ = true;
        return 0;
    }
    // The safe decoder reads no more than the packed bytes and writes no more than unpackedSize.
    unsigned char* target = toBuffer ? readBuffer_.Get() : direct;
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(inputBuffer_.Get()),
        reinterpret_cast<char*>(target), (int)packedSize, (int)unpackedSize);
    if (decoded != (int)unpackedSize)
    {
        blockFailed_ = true;
        return 0;
    }
    if (toBuffer)
        readBufferSize_ = unpackedSize;
    return unpackedSize;
}

unsigned File::SkipCompressed(unsigned size)
{
    unsigned left = size;
    while (left)
    {
        if (readBufferOffset_ >= readBufferSize_ && !ReadBlock())
            break;
        const unsigned skipSize = std::min(readBufferSize_ - readBufferOffset_, left);
        readBufferOffset_ += skipSize;
        left -= skipSize;
    }
    position_ += size - left;
    return size - left;
}

unsigned File::Seek(unsigned position)
{
    if (!handle_)
        return 0;
    if (mode_ == FILE_READ && position > size_)
        position = size_;

    if (compressed_)
    {
        if (!position)
        {
            position_ = 0;
            readBufferOffset_ = 0;
            readBufferSize_ = 0;
            blockFailed_ = false;
            Platform::SeekFile(handle_, offset_);
        }
        // Blocks decode only forward: a seek back to anywhere but the start stays put.
        else if (position > position_)
            SkipCompressed(position - position_);
        return position_;
    }

    Platform::SeekFile(handle_, (uint64_t)position + offset_);
    position_ = position;
    readSyncNeeded_ = false;
    writeSyncNeeded_ = false;
    return position_;
}

unsigned File::Write(const void* data, unsigned size)
{
    if (!handle_ || mode_ == FILE_READ || !size)
        return 0;

    if (writeSyncNeeded_)
    {
        Platform::SeekFile(handle_, (uint64_t)position_ + offset_);
        writeSyncNeeded_ = false;
    }
    if (Platform::WriteFile(handle_, data, size) != size)
    {
        Platform::SeekFile(handle_, (uint64_t)position_ + offset_);
        return 0;
    }
    position_ += size;
    readSyncNeeded_ = true;
    if (position_ > size_)
        size_ = position_;
    return size;
}

unsigned File::GetChecksum()
{
    if (offset_ || checksum_)
        return checksum_;
    if (!handle_ || mode_ == FILE_WRITE)
        return 0;

    const unsigned oldPosition = position_;
    unsigned checksum = 0;
    Seek(0);
    unsigned char block[CHECKSUM_BLOCK_SIZE];
    while (!IsEof())
    {
        const unsigned readSize = Read(block, std::min(size_ - position_, CHECKSUM_BLOCK_SIZE));
        if (!readSize)
            break;
        checksum = FoldChecksum(checksum, block, readSize);
    }
    Seek(oldPosition);
    checksum_ = checksum;
    return checksum_;
}

void File::Close()
{
    readBuffer_.Reset();
    inputBuffer_.Reset();
    readBufferCapacity_ = 0;
    inputBufferCapacity_ = 0;
    readBufferOffset_ = 0;
    readBufferSize_ = 0;
    blockFailed_ = false;

    if (handle_)
    {
        Platform::CloseFile(handle_);
        handle_ = nullptr;
        position_ = 0;
        size_ = 0;
        offset_ = 0;
        checksum_ = 0;
    }
}

void File::Flush()
{
    if (handle_)
        Platform::FlushFile(handle_);
}

}
