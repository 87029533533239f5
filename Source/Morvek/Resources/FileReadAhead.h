// Reads a plain file ahead in pieces for loaders that read a few bytes at a time.
#pragma once

#include <Morvek/Resources/Deserializer.h>

#include <memory>

namespace Morvek
{

class File;

/// A stream over a file opened for reading that fetches it in pieces, so that the many small typed reads of a
/// binary load cost a copy each instead of a call into the file's stream: the piece at hand is the typed readers'
/// window, and Read is called only to cross into the next piece. When it goes, the file is put where the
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

private:
    /// Read the next piece and make it the window; the source stands at the end of the last one. The first piece
    /// starts at the file's start when the reads begin within its first piece, so that the checksum can take in
    /// every piece. False when the file has no more bytes.
    bool Fill();
    /// Forget the piece held: the window empties where the position stands.
    void Drop();
    /// Read a piece into the buffer from where the source stands, folding it into the checksum when it continues
    /// the bytes folded so far.
    void ReadPiece();

    File& source_;
    /// The piece read ahead; the window runs from the read position within it to the end of the bytes held.
    std::unique_ptr<unsigned char[]> buffer_;
    /// Bytes held in the buffer.
    unsigned filled_ = 0;
    /// Checksum of the file's first checksummed_ bytes.
    unsigned checksum_ = 0;
    unsigned checksummed_ = 0;
};

}
