#include <Morvek/Resources/PackageFile.h>

#include <Morvek/Resources/File.h>

namespace Morvek
{

namespace
{

/// Smallest entry record: an empty name's terminator and three 32-bit values.
constexpr unsigned MIN_ENTRY_RECORD_SIZE = 1 + 3 * 4;
/// Most bytes an LZ4 block decodes to per packed byte: each further length byte adds at most 255.
constexpr uint64_t MAX_LZ4_RATIO = 255;

bool IsPackageID(const String& id) { return id == "KPAK" || id == "KLZ4"; }

}

PackageFile::PackageFile(Context* context) : Object(context), totalSize_(0), checksum_(0), compressed_(false) {}

PackageFile::PackageFile(Context* context, const String& fileName, unsigned startOffset) : PackageFile(context)
{
    Open(fileName, startOffset);
}

PackageFile::~PackageFile() = default;

bool PackageFile::Open(const String& fileName, unsigned startOffset)
{
    SharedPtr<File> file(new File(context_, fileName));
    if (!file->IsOpen())
        return false;

    file->Seek(startOffset);
    String id = file->ReadFileID();
    if (!IsPackageID(id) && !startOffset)
    {
        // A package appended to another file ends with its own length.
        const unsigned fileSize = file->GetSize();
        if (fileSize >= 4)
        {
            file->Seek(fileSize - 4);
            const unsigned packageSize = file->ReadUInt();
            const unsigned newStart = fileSize - packageSize;
            if (newStart < fileSize)
            {
                startOffset = newStart;
                file->Seek(startOffset);
                id = file->ReadFileID();
            }
        }
    }
    if (!IsPackageID(id))
        return false;
    file->ClearReadFailed();

    const unsigned totalSize = file->GetSize();
    const bool compressed = id == "KLZ4";
    const unsigned numEntries = file->ReadUInt();
    const unsigned checksum = file->ReadUInt();
    if (file->HasReadFailed())
        return false;
    // A count the table could not hold marks a damaged header; refuse it rather than loop on it.
    const uint64_t tableLeft = totalSize - file->GetPosition();
    if ((uint64_t)numEntries * MIN_ENTRY_RECORD_SIZE > tableLeft)
        return false;

    // Collected apart so that a damaged table leaves the package as it was.
    Vector<Pair<String, PackageEntry>> newEntries;
    newEntries.Reserve(numEntries);
    for (unsigned i = 0; i < numEntries; ++i)
    {
        String entryName = file->ReadString();
        const unsigned storedOffset = file->ReadUInt();
        const unsigned size = file->ReadUInt();
        const unsigned entryChecksum = file->ReadUInt();
        if (file->HasReadFailed())
            return false;

        // Offsets are checked in 64 bits so that a wrapping offset or size cannot pass.
        const uint64_t offset = (uint64_t)storedOffset + startOffset;
        if (offset > totalSize)
            continue;
        // The decoded size of a compressed entry may exceed the bytes it takes in the file, but by no more
        // than the block format's largest ratio: a larger claim cannot be real data.
        if (!compressed && offset + size > totalSize)
            continue;
        if (compressed && size > (totalSize - offset) * MAX_LZ4_RATIO)
            continue;
        newEntries.Push(MakePair(entryName.ToLower(), PackageEntry{(unsigned)offset, size, entryChecksum}));
    }

    fileName_ = fileName;
    nameHash_ = fileName_;
    totalSize_ = totalSize;
    compressed_ = compressed;
    checksum_ = checksum;
    for (const Pair<String, PackageEntry>& entry : newEntries)
        entries_[entry.first_] = entry.second_;
    return true;
}

bool PackageFile::Exists(const String& fileName) const { return entries_.Contains(fileName.ToLower()); }

const PackageEntry* PackageFile::GetEntry(const String& fileName) const
{
    HashMap<String, PackageEntry>::ConstIterator it = entries_.Find(fileName.ToLower());
    return it != entries_.End() ? &it->second_ : nullptr;
}

}
