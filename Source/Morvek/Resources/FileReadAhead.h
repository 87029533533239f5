// Reads a plain file ahead in pieces for loaders that read a few bytes at a time.
#pragma once

#include <Morvek/Resources/Deserializer.h>

#include <memory>

namespace Morvek
{

class File;

/// A stream over a file opened for reading that fetches it in pieces, so that the many small typed reads of a
/// binary load cost a copy each instead of a call into the file's stream. When it goes, the file is put where the
/// reads left off, with their read failure if they met one, so that the file's owner sees the same as if it had
/// read the file itself. Only for plain files: a package entry's compressed form cannot seek back.
class FileReadAhead : public Deserializer
{
public:
    explicit FileReadAhead(File& source);
    ~FileReadAhead() override;
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    /// The source as a file a read-ahead may go over, or null when it is another kind of stream, a package
    /// entry, not open for reading or failed already.
    static File* Readable(Deserializer& source);

    unsigned Read(void* dest, unsigned size) override;
    unsigned Seek(unsigned position) override;
    const String& GetName() const override;
    unsigned GetChecksum() override;

private:
    /// A read that crosses the end of the piece read ahead; apart, so that the common read saves no registers.
    unsigned ReadAcross(void* dest, unsigned size);
    /// Read the next piece; the source stands at the end of the last one.
    bool Fill();

    File& source_;
    std::unique_ptr<unsigned char[]> buffer_;
    /// Read position within the buffer.
    unsigned offset_ = 0;
    /// Bytes held in the buffer.
    unsigned filled_ = 0;
};

}
