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
    if (size && size <= filled_ - offset_)
    {
        // The typed readers' sizes become fixed-size copies, a move or two each.
        const unsigned char* from = buffer_.get() + offset_;
        switch (size)
        {
        case 1:
            std::memcpy(dest, from, 1);
            break;
        case 4:
            std::memcpy(dest, from, 4);
            break;
        case 8:
            std::memcpy(dest, from, 8);
            break;
        case 12:
            std::memcpy(dest, from, 12);
            break;
        case 16:
            std::memcpy(dest, from, 16);
            break;
        default:
            std::memcpy(dest, from, size);
            break;
        }
        offset_ += size;
        position_ += size;
        return size;
    }
    return ReadAcross(dest, size);
}

void FileReadAhead::ReadString(String& dest)
{
    const unsigned char* from = buffer_.get() + offset_;
    const unsigned limit = std::min(filled_ - offset_, size_ - position_);
    const auto* end = limit ? static_cast<const unsigned char*>(std::memchr(from, 0, limit)) : nullptr;
    if (!end)
    {
        Deserializer::ReadString(dest);
        return;
    }
    dest.Clear();
    const unsigned length = static_cast<unsigned>(end - from);
    for (unsigned done = 0; done < length;)
    {
        const unsigned piece = std::min(length - done, STRING_READ_PIECE);
        dest.Append(reinterpret_cast<const char*>(from + done), piece);
        done += piece;
    }
    offset_ += length + 1;
    position_ += length + 1;
}

unsigned FileReadAhead::Seek(unsigned position)
{
    const unsigned bufferStart = position_ - offset_;
    if (position >= bufferStart && position - bufferStart <= filled_)
    {
        offset_ = position - bufferStart;
        position_ = position;
        return position_;
    }
    offset_ = filled_ = 0;
    position_ = source_.Seek(position);
    return position_;
}

const String& FileReadAhead::GetName() const { return source_.GetName(); }

unsigned FileReadAhead::GetChecksum()
{
    if (source_.checksum_ || source_.GetPosition() != checksummed_)
        return source_.GetChecksum();
    // The rest of the file, in the same pieces as the file's own pass; the buffered bytes go, the position stays.
    if (!buffer_)
        buffer_.reset(new unsigned char[PIECE_SIZE]);
    while (checksummed_ < source_.GetSize())
    {
        const unsigned before = checksummed_;
        ReadPiece();
        if (checksummed_ == before)
            break;
    }
    offset_ = filled_ = 0;
    source_.Seek(position_);
    source_.checksum_ = checksum_;
    return checksum_;
}

__attribute__((noinline)) unsigned FileReadAhead::ReadAcross(void* dest, unsigned size)
{
    auto* out = static_cast<unsigned char*>(dest);
    unsigned done = 0;
    while (done < size)
    {
        if (offset_ == filled_ && !Fill())
            break;
        const unsigned piece = std::min(filled_ - offset_, size - done);
        std::memcpy(out + done, buffer_.get() + offset_, piece);
        offset_ += piece;
        done += piece;
    }
    position_ += done;
    return done;
}

bool FileReadAhead::Fill()
{
    offset_ = 0;
    if (!buffer_)
    {
        buffer_.reset(new unsigned char[PIECE_SIZE]);
        const unsigned start = source_.GetPosition();
        if (start && start < PIECE_SIZE && !source_.checksum_ && source_.Seek(0) == 0)
        {
            ReadPiece();
            if (filled_ >= start)
            {
                offset_ = start;
                return filled_ > offset_;
            }
            source_.Seek(start);
        }
    }
    ReadPiece();
    return filled_ > 0;
}

void FileReadAhead::ReadPiece()
{
    const unsigned from = source_.GetPosition();
    filled_ = source_.Read(buffer_.get(), PIECE_SIZE);
    if (from == checksummed_ && filled_)
    {
        checksum_ = File::FoldChecksum(checksum_, buffer_.get(), filled_);
        checksummed_ += filled_;
    }
}

}
