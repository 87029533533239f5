/*
 * Serves small reads of a File opened for reading from one fixed-size piece held in memory,
 * reading the next piece from the file only when the window runs out. Seeks inside the held bytes
 * only move the window; others drop the piece and seek the file. Pieces that run on in order from
 * byte 0 add to the checksum as they pass, and GetChecksum finishes it and stores it in the file.
 * On destruction the file is left at the logical position with any read failure.
 */
#include <Morvek/Resources/FileReadAhead.h>

#include <Morvek/Resources/File.h>

#include <algorithm>
#include <cstring>

namespace Morvek
{

namespace
{

/// Small enough to stay in the first-level cache next to what the load builds.
constexpr unsigned PIECE_SIZE = 16384;

}

FileReadAhead::FileReadAhead(File& source) : Deserializer(source.GetSize()), source_(source)
{
    position_ = source.GetPosition();
}

FileReadAhead::~FileReadAhead()
{
    if (HasReadFailed() && !source_.HasReadFailed())
    {
        // A typed read at the end marks the file the way the reads here were marked.
        source_.Seek(source_.GetSize());
        source_.ReadUByte();
    }
    // position_ lags the file by the window's unread bytes, so seeking back hands those bytes back
    // to the file.
    if (source_.GetPosition() != position_)
        source_.Seek(position_);
}

File* FileReadAhead::Readable(Deserializer& source)
{
    auto* file = dynamic_cast<File*>(&source);
    return file && file->GetMode() == FILE_READ && !file->IsPackaged() && !file->HasReadFailed() ? file : nullptr;
}

unsigned FileReadAhead::Read(void* dest, unsigned size)
{
    auto* out = static_cast<unsigned char*>(dest);
    unsigned done = 0;
    while (done < size)
    {
        if (window_ == windowEnd_ && !Fill())
            break;
        const unsigned piece = std::min(static_cast<unsigned>(windowEnd_ - window_), size - done);
        std::memcpy(out + done, window_, piece);
        window_ += piece;
        done += piece;
    }
    position_ += done;
    return done;
}

unsigned FileReadAhead::Seek(unsigned position)
{
    // The held piece's start in the file: e.g. position_ 20000 with the window 3616 bytes in gives
    // 16384; a seek to 30000 (offset 13616, within filled_ 16384) moves only the window.
    const unsigned bufferStart = position_ - static_cast<unsigned>(window_ - buffer_.get());
    if (position >= bufferStart && position - bufferStart <= filled_)
    {
        window_ = buffer_.get() + (position - bufferStart);
        position_ = position;
        return position_;
    }
    Drop();
    position_ = source_.Seek(position);
    return position_;
}

const String& FileReadAhead::GetName() const { return source_.GetName(); }

unsigned FileReadAhead::GetChecksum()
{
    // A stored checksum, or a file not standing at the end of the folded bytes, leaves the work to
    // File::GetChecksum.
    if (source_.checksum_ || source_.GetPosition() != checksummed_)
        return source_.GetChecksum();
    // The rest of the file, in the same pieces as the file's own pass; the buffered bytes go, the position stays.
    if (!buffer_)
        buffer_.reset(new unsigned char[PIECE_SIZE]);
    while (checksummed_ < source_.GetSize())
    {
        const unsigned before = checksummed_;
        ReadPiece();
        // A piece that folds nothing (empty or failed read) ends the loop.
        if (checksummed_ == before)
            break;
    }
    Drop();
    source_.Seek(position_);
    source_.checksum_ = checksum_;
    return checksum_;
}

bool FileReadAhead::Fill()
{
    if (!buffer_)
    {
        buffer_.reset(new unsigned char[PIECE_SIZE]);
        const unsigned start = source_.GetPosition();
        // Rereading at most one piece from byte 0 lets the checksum start at the file's start;
        // e.g. start 100 reads bytes 0 to 16383 and opens the window at 100.
        if (start && start < PIECE_SIZE && !source_.checksum_ && source_.Seek(0) == 0)
        {
            ReadPiece();
            if (filled_ >= start)
            {
                SetWindow(buffer_.get() + start, buffer_.get() + filled_);
                return filled_ > start;
            }
            // The file ended before start, so reading resumes where it stood.
            source_.Seek(start);
        }
    }
    ReadPiece();
    SetWindow(buffer_.get(), buffer_.get() + filled_);
    return filled_ > 0;
}

void FileReadAhead::Drop()
{
    filled_ = 0;
    SetWindow(buffer_.get(), buffer_.get());
}

void FileReadAhead::ReadPiece()
{
    const unsigned from = source_.GetPosition();
    filled_ = source_.Read(buffer_.get(), PIECE_SIZE);
    // A piece after a seek elsewhere does not continue the folded run and is left out of the
    // checksum.
    if (from == checksummed_ && filled_)
    {
        checksum_ = File::FoldChecksum(checksum_, buffer_.get(), filled_);
        checksummed_ += filled_;
    }
}

}
