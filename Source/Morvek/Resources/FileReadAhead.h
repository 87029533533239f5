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
/// read the file itself. Only for plain files: a package entry's compressed form cannot seek back. Pieces read in
/// order from the file's start make up its checksum as they pass, so a loader that reads to the end and then asks
/// for the checksum does not read the file a second time.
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
    /// The file's checksum, the same as File::GetChecksum; only the part of the file not yet read ahead in order
    /// is read for it.
    unsigned GetChecksum() override;
    using Deserializer::ReadString;
    /// A text whose terminating zero lies in the piece read ahead is found there with one search instead of a
    /// read call per byte (appended in the same pieces as Deserializer::ReadString); others are read as there.
    void ReadString(String& dest) override;

private:
    /// A read that crosses the end of the piece read ahead; apart, so that the common read saves no registers.
    unsigned ReadAcross(void* dest, unsigned size);
    /// Read the next piece; the source stands at the end of the last one. The first piece starts at the file's
    /// start when the reads begin within its first piece, so that the checksum can take in every piece.
    bool Fill();
    /// Read a piece into the buffer from where the source stands, folding it into the checksum when it continues
    /// the bytes folded so far.
    void ReadPiece();

    File& source_;
    std::unique_ptr<unsigned char[]> buffer_;
    /// Read position within the buffer.
    unsigned offset_ = 0;
    /// Bytes held in the buffer.
    unsigned filled_ = 0;
    /// Checksum of the file's first checksummed_ bytes.
    unsigned checksum_ = 0;
    unsigned checksummed_ = 0;
};

}
