// Stream over a file on disk or over one entry of a resource package.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

namespace Morvek
{

namespace Platform
{
// Declared, not included: this header reaches most of the engine, the platform layer should not.
struct FileHandle;
}

class PackageFile;

/// How a file of the file system is opened.
enum FileMode
{
    FILE_READ = 0,
    FILE_WRITE,
    /// Opens an existing file for reading and writing, or creates it empty.
    FILE_READWRITE
};

/// A file of the file system, opened by path, or a read-only entry of a package. Entries of a
/// compressed package are decoded block by block as they are read; in them a seek can only rewind to
/// the start or skip forward.
class File : public Object, public Deserializer, public Serializer
{
    MORVEK_OBJECT(File, Object);

public:
    /// A closed file.
    explicit File(Context* context);
    /// Open a file of the file system.
    File(Context* context, const String& fileName, FileMode mode = FILE_READ);
    /// Open an entry of a package.
    File(Context* context, PackageFile* package, const String& fileName);
    ~File() override;

    /// Read up to size bytes. A plain read that cannot deliver the whole request delivers nothing;
    /// a compressed read ends early only when the entry's data is damaged.
    unsigned Read(void* dest, unsigned size) override;
    /// In read mode clamped to the size; in the writing modes a later write extends the file.
    unsigned Seek(unsigned position) override;
    /// Write size bytes, or nothing when they cannot all be written.
    unsigned Write(const void* data, unsigned size) override;
    const String& GetName() const override { return name_; }
    /// The package entry's stored checksum; for other files computed over the content once and kept
    /// until closing (0 in write mode).
    unsigned GetChecksum() override;

    /// Open a file of the file system; closes any open file first. Fails for a path that is not a
    /// regular file.
    bool Open(const String& fileName, FileMode mode = FILE_READ);
    /// Open an entry of a package for reading; the entry name ignores letter case.
    bool Open(PackageFile* package, const String& fileName);
    /// Close the file and release the decoding buffers. The name and mode stay.
    void Close();
    /// Hand data buffered for writing to the operating system.
    void Flush();
    /// Rename, as when a file found in a resource directory is known by its resource name.
    void SetName(const String& name) { name_ = name; }

    FileMode GetMode() const { return mode_; }
    bool IsOpen() const { return handle_ != nullptr; }
    bool IsPackaged() const { return offset_ != 0; }

    /// Fold size bytes into a running content checksum the way GetChecksum folds the whole content, starting
    /// from 0.
    static unsigned FoldChecksum(unsigned checksum, const void* bytes, unsigned size);

private:
    /// A read-ahead over the file computes the checksum from the pieces it reads and keeps it here.
    friend class FileReadAhead;

    /// Decode the next block of a compressed entry into the read buffer, or straight into direct when
    /// it fits in directSize bytes (the read buffer then stays empty). Returns the block's decoded size;
    /// 0 (and no more blocks until a rewind) when the block is missing or damaged.
    unsigned ReadBlock(unsigned char* direct = nullptr, unsigned directSize = 0);
    /// Move forward in a compressed entry without copying; returns the bytes skipped.
    unsigned SkipCompressed(unsigned size);

    String name_;
    FileMode mode_;
    Platform::FileHandle* handle_;
    /// Decoded bytes of the current compressed block.
    SharedArrayPtr<unsigned char> readBuffer_;
    /// Packed bytes of the current compressed block.
    SharedArrayPtr<unsigned char> inputBuffer_;
    unsigned readBufferOffset_;
    unsigned readBufferSize_;
    /// Start of the data within the file: the entry's offset for a package entry, else 0.
    unsigned offset_;
    unsigned checksum_;
    bool compressed_;
    /// A write came last: reposition the handle before reading.
    bool readSyncNeeded_;
    /// A read came last: reposition the handle before writing.
    bool writeSyncNeeded_;
    /// A compressed block failed to load; reads deliver nothing until a rewind.
    bool blockFailed_;
    unsigned readBufferCapacity_;
    unsigned inputBufferCapacity_;
};

}
