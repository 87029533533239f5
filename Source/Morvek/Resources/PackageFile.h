// A resource package: many resource files in one file, found by name.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

/// Where an entry's data lies in the package's file.
struct PackageEntry
{
    /// Absolute offset within the file holding the package.
    unsigned offset_;
    /// Size of the data; in a compressed package, the size after decoding.
    unsigned size_;
    /// Checksum of the entry's data as stored in the package.
    unsigned checksum_;
};

/// Reads a package's header and entry table. The package starts at the beginning of its file or, when
/// appended to another file, where the file's last four bytes say. Entries are read through a File
/// opened on the package; names are looked up ignoring letter case.
class PackageFile : public Object
{
    MORVEK_OBJECT(PackageFile, Object);

public:
    /// An unopened package.
    explicit PackageFile(Context* context);
    /// Construct and open.
    PackageFile(Context* context, const String& fileName, unsigned startOffset = 0);
    ~PackageFile() override;

    /// Read the header and entry table, adding the entries to those already held. Fails (changing
    /// nothing) when the file holds no intact package at the start offset (nor, for start offset 0,
    /// one appended at its end).
    bool Open(const String& fileName, unsigned startOffset = 0);
    bool Exists(const String& fileName) const;
    /// The entry of a name, or null.
    const PackageEntry* GetEntry(const String& fileName) const;
    /// Entries keyed by lower-cased name, in table order.
    const HashMap<String, PackageEntry>& GetEntries() const { return entries_; }
    /// The lower-cased entry names in table order.
    Vector<String> GetEntryNames() const { return entries_.Keys(); }
    const String& GetName() const { return fileName_; }
    StringHash GetNameHash() const { return nameHash_; }
    unsigned GetNumFiles() const { return entries_.Size(); }
    unsigned GetTotalSize() const { return totalSize_; }
    unsigned GetChecksum() const { return checksum_; }
    /// Whether the entries are compressed in blocks.
    bool IsCompressed() const { return compressed_; }

private:
    HashMap<String, PackageEntry> entries_;
    String fileName_;
    StringHash nameHash_;
    unsigned totalSize_;
    unsigned checksum_;
    bool compressed_;
};

}
