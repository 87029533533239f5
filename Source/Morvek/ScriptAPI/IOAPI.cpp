/*
 * Binds logging, byte streams, files, the file system and package files to AngelScript. Byte
 * transfers between streams and script uint8 arrays are clamped and tolerate null. Serializer and
 * Deserializer are handle types whose references do nothing. The Log write methods and Print are
 * bound but discard their text, while the other Log members still call the Log object.
 * BindIOScriptApi registers everything in a fixed order, and Variant must already exist because
 * RegisterStreams adds VectorBuffer conversions to it.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Compression.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/IOAPITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

#include <cstring>
#include <new>

namespace Morvek
{

// Reads up to size bytes from the current position into a new Array<uint8> whose length is the
// count actually read.
CScriptArray* ReadBytesToArray(Deserializer& source, unsigned size)
{
    // A count from the script (often read from the data itself) never allocates past what remains.
    const unsigned position = source.GetPosition();
    // The comparison avoids unsigned wraparound when the position is past the end. For example, a
    // 40-byte stream at position 30 leaves 10, so a request for 100 is cut to 10. Position 50
    // gives 0 instead of a huge value.
    const unsigned left = position < source.GetSize() ? source.GetSize() - position : 0;
    if (size > left)
        size = left;

    PODVector<unsigned char> bytes;
    // The count ReadGrowing returns, not the requested size, decides the array length.
    const unsigned got = source.ReadGrowing(bytes, size);

    CScriptArray* array = CreateScriptArray("Array<uint8>", got);
    // memcpy is skipped for a zero count, where At(0) has no element, and for a null array from a
    // failed creation, which is returned to the script as is.
    if (array && got)
        memcpy(array->At(0), bytes.Buffer(), got);
    return array;
}

// Writes the array's contiguous elements starting at At(0) and returns what Write returns;
// GetLength is an element count, which equals the byte count for the Array<uint8> that
// ReadBytesToArray builds.
unsigned WriteBytesFromArray(Serializer& dest, CScriptArray* data)
{
    // A null handle or an empty array writes nothing and reports 0 without touching the
    // destination.
    if (!data || data->IsEmpty())
        return 0;
    return dest.Write(data->At(0), data->GetLength());
}

namespace
{

// The stream interfaces are parts of other objects: a script handle never owns one.
void StreamRefNoOp(void*) {}

// No factory is registered, so a script cannot create a Serializer or Deserializer itself; it can
// only hold handles produced by other bindings.
void RegisterStreamInterface(asIScriptEngine* engine, const char* name)
{
    engine->RegisterObjectType(name, 0, asOBJ_REF);
    engine->RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()", asFUNCTION(StreamRefNoOp), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()", asFUNCTION(StreamRefNoOp),
        asCALL_CDECL_OBJLAST);
}

// Log and print: the engine keeps no log, so these take their arguments and drop them.
void LogWriteNoOp(const String&, bool, Log*) {}
void LogLevelNoOp(const String&, Log*) {}
// Returns the last message by value, as the script declaration String get_lastMessage() expects.
String LogGetLastMessage(Log* log) { return log->GetLastMessage(); }

void PrintString(const String&, bool) {}
void PrintInt(int, bool) {}
void PrintUInt(unsigned, bool) {}
void PrintFloat(float, bool) {}
void PrintBool(bool, bool) {}
void PrintVariant(const Variant&, bool) {}
void PrintCallStack(bool) {}

void RegisterLog(asIScriptEngine* engine)
{
    // RegisterGlobalProperty takes a non-const pointer, hence the const_cast; the script
    // declaration is const, so scripts can read these values but never write them.
    engine->RegisterGlobalProperty("const int LOG_DEBUG", const_cast<int*>(&LOG_DEBUG));
    engine->RegisterGlobalProperty("const int LOG_INFO", const_cast<int*>(&LOG_INFO));
    engine->RegisterGlobalProperty("const int LOG_WARNING", const_cast<int*>(&LOG_WARNING));
    engine->RegisterGlobalProperty("const int LOG_ERROR", const_cast<int*>(&LOG_ERROR));
    engine->RegisterGlobalProperty("const int LOG_NONE", const_cast<int*>(&LOG_NONE));

    BindObjectMembers<Log>(engine, "Log");
    engine->RegisterObjectMethod("Log", "void Open(const String&in)", asMETHOD(Log, Open), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "void Close()", asMETHOD(Log, Close), asCALL_THISCALL);
    // Write and the four level methods all route to the no-op wrappers, while Open, Close and the
    // level, timestamp and quiet settings reach the Log object.
    engine->RegisterObjectMethod("Log", "void Write(const String&in, bool error = false)", asFUNCTION(LogWriteNoOp),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void Debug(const String&in)", asFUNCTION(LogLevelNoOp), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void Info(const String&in)", asFUNCTION(LogLevelNoOp), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void Warning(const String&in)", asFUNCTION(LogLevelNoOp),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void Error(const String&in)", asFUNCTION(LogLevelNoOp), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void set_level(int)", asMETHOD(Log, SetLevel), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "int get_level() const", asMETHOD(Log, GetLevel), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "void set_timeStamp(bool)", asMETHOD(Log, SetTimeStamp), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "bool get_timeStamp() const", asMETHOD(Log, GetTimeStamp), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "String get_lastMessage()", asFUNCTION(LogGetLastMessage),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Log", "void set_quiet(bool)", asMETHOD(Log, SetQuiet), asCALL_THISCALL);
    engine->RegisterObjectMethod("Log", "bool get_quiet() const", asMETHOD(Log, IsQuiet), asCALL_THISCALL);

    // Declares get_log, which scripts read as the global property log.
    BindSubsystemGetter<Log>(engine, "Log@+ get_log()");
    // One overload per argument type lets scripts pass strings, numbers, bools or Variants
    // directly, each with an optional error flag.
    engine->RegisterGlobalFunction("void Print(const String&in, bool error = false)", asFUNCTION(PrintString),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("void Print(int, bool error = false)", asFUNCTION(PrintInt), asCALL_CDECL);
    engine->RegisterGlobalFunction("void Print(uint, bool error = false)", asFUNCTION(PrintUInt), asCALL_CDECL);
    engine->RegisterGlobalFunction("void Print(float, bool error = false)", asFUNCTION(PrintFloat), asCALL_CDECL);
    engine->RegisterGlobalFunction("void Print(bool, bool error = false)", asFUNCTION(PrintBool), asCALL_CDECL);
    engine->RegisterGlobalFunction("void Print(const Variant&in, bool error = false)", asFUNCTION(PrintVariant),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("void PrintCallStack(bool error = false)", asFUNCTION(PrintCallStack), asCALL_CDECL);
}

// Factory for the name-and-mode form: passes both straight to the File constructor with the
// script's context, and the @+ return lets the engine add the script's reference.
File* CreateFileOpened(const String& fileName, FileMode mode) { return new File(GetScriptContext(), fileName, mode); }
// Object-last wrapper so Open can be declared with a FILE_READ default mode.
bool FileOpen(const String& fileName, FileMode mode, File* file) { return file->Open(fileName, mode); }

// Constructs into memory the engine supplies, and the destructor later runs on it either way, so a
// null stream must still leave a valid empty buffer.
void ConstructVectorBufferFromStream(Deserializer* source, unsigned size, VectorBuffer* ptr)
{
    // The engine buffer clamps the count to what the stream still holds.
    if (source)
        new (ptr) VectorBuffer(*source, size);
    else
        new (ptr) VectorBuffer();
}
// Returns the target so script assignments can be chained.
VectorBuffer& VectorBufferAssign(const VectorBuffer& rhs, VectorBuffer* ptr) { return *ptr = rhs; }
// A null stream leaves the buffer's current contents unchanged.
void VectorBufferSetData(Deserializer* source, unsigned size, VectorBuffer* ptr)
{
    if (source)
        ptr->SetData(*source, size);
}
void VectorBufferClear(VectorBuffer* ptr) { ptr->Clear(); }
void VectorBufferResize(unsigned size, VectorBuffer* ptr) { ptr->Resize(size); }
// Backs both opIndex overloads and returns a reference so script code can write through it. For a
// 4-byte buffer, indices 0 to 3 point into the data, and index 4 raises "Index out of bounds" on
// the running script.
unsigned char* VectorBufferAt(unsigned index, VectorBuffer* ptr)
{
    if (index >= ptr->GetSize())
    {
        // Without an active script context no exception can be set, and the caller still receives
        // the static byte.
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Index out of bounds");
        // Never read or written: the exception ends the statement.
        static unsigned char outOfBounds;
        return &outOfBounds;
    }
    return ptr->GetData() + index;
}

// Variant conversions go through the buffer's byte vector: construction and assignment store
// GetBuffer(), GetBuffer builds a VectorBuffer from the Variant's bytes, and equality compares
// those bytes.
void ConstructVariantVectorBuffer(const VectorBuffer& buffer, Variant* ptr) { new (ptr) Variant(buffer.GetBuffer()); }
Variant& VariantAssignVectorBuffer(const VectorBuffer& buffer, Variant* ptr) { return *ptr = buffer.GetBuffer(); }
VectorBuffer VariantGetBuffer(Variant* ptr) { return VectorBuffer(ptr->GetBuffer()); }
bool VariantEqualsVectorBuffer(const VectorBuffer& buffer, Variant* ptr) { return *ptr == buffer.GetBuffer(); }

void RegisterStreams(asIScriptEngine* engine)
{
    // FileMode must exist before the File declarations below use it as a parameter type and a
    // default.
    engine->RegisterEnum("FileMode");
    engine->RegisterEnumValue("FileMode", "FILE_READ", FILE_READ);
    engine->RegisterEnumValue("FileMode", "FILE_WRITE", FILE_WRITE);
    engine->RegisterEnumValue("FileMode", "FILE_READWRITE", FILE_READWRITE);
    // Flags for ScanDir, exposed as const globals the same way as the log levels.
    engine->RegisterGlobalProperty("const uint SCAN_FILES", const_cast<unsigned*>(&SCAN_FILES));
    engine->RegisterGlobalProperty("const uint SCAN_DIRS", const_cast<unsigned*>(&SCAN_DIRS));
    engine->RegisterGlobalProperty("const uint SCAN_HIDDEN", const_cast<unsigned*>(&SCAN_HIDDEN));

    // Declared as a value type before its behaviours so later declarations can name it;
    // asGetTypeTraits derives the constructor, destructor and assignment flags from the C++ class.
    engine->RegisterObjectType("VectorBuffer", sizeof(VectorBuffer), asOBJ_VALUE | asGetTypeTraits<VectorBuffer>());

    RegisterStreamInterface(engine, "Serializer");
    BindSerializerMembers<Serializer>(engine, "Serializer");

    // Deserializer must be registered before the VectorBuffer constructor further down, which
    // takes a Deserializer@+.
    RegisterStreamInterface(engine, "Deserializer");
    BindDeserializerMembers<Deserializer>(engine, "Deserializer");

    // File gets its own methods plus both the Serializer and Deserializer member sets, so scripts
    // read and write it directly.
    BindObjectMembers<File>(engine, "File");
    BindFactory<File>(engine, "File");
    // An extra factory taking a name and an optional mode that defaults to FILE_READ.
    engine->RegisterObjectBehaviour("File", asBEHAVE_FACTORY, "File@+ f(const String&in, FileMode mode = FILE_READ)",
        asFUNCTION(CreateFileOpened), asCALL_CDECL);
    engine->RegisterObjectMethod("File", "bool Open(const String&in, FileMode mode = FILE_READ)", asFUNCTION(FileOpen),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("File", "void Close()", asMETHOD(File, Close), asCALL_THISCALL);
    engine->RegisterObjectMethod("File", "FileMode get_mode() const", asMETHOD(File, GetMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("File", "bool get_open()", asMETHOD(File, IsOpen), asCALL_THISCALL);
    engine->RegisterObjectMethod("File", "bool get_packaged()", asMETHOD(File, IsPackaged), asCALL_THISCALL);
    BindSerializerMembers<File>(engine, "File");
    BindDeserializerMembers<File>(engine, "File");

    // Empty, copy and from-stream constructors, all building the value in place in
    // engine-allocated memory.
    engine->RegisterObjectBehaviour("VectorBuffer", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION(ValueConstructor<VectorBuffer>::Construct), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("VectorBuffer", asBEHAVE_CONSTRUCT, "void f(const VectorBuffer&in)",
        asFUNCTION((ValueConstructor<VectorBuffer, const VectorBuffer&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("VectorBuffer", asBEHAVE_CONSTRUCT, "void f(Deserializer@+, uint)",
        asFUNCTION(ConstructVectorBufferFromStream), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("VectorBuffer", asBEHAVE_DESTRUCT, "void f()",
        asFUNCTION(DestructValue<VectorBuffer>), asCALL_GENERIC);
    engine->RegisterObjectMethod("VectorBuffer", "VectorBuffer& opAssign(const VectorBuffer&in)",
        asFUNCTION(VectorBufferAssign), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VectorBuffer", "void SetData(Deserializer@+, uint)", asFUNCTION(VectorBufferSetData),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VectorBuffer", "void Clear()", asFUNCTION(VectorBufferClear), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VectorBuffer", "void Resize(uint)", asFUNCTION(VectorBufferResize),
        asCALL_CDECL_OBJLAST);
    // Both index operators use the bounds-checked accessor; the const form returns the same
    // pointer, only declared const to the script.
    engine->RegisterObjectMethod("VectorBuffer", "uint8 &opIndex(uint)", asFUNCTION(VectorBufferAt),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VectorBuffer", "const uint8 &opIndex(uint) const", asFUNCTION(VectorBufferAt),
        asCALL_CDECL_OBJLAST);
    // Like File, VectorBuffer is both a Serializer and a Deserializer to scripts.
    BindSerializerMembers<VectorBuffer>(engine, "VectorBuffer");
    BindDeserializerMembers<VectorBuffer>(engine, "VectorBuffer");

    // These add VectorBuffer conversions to the Variant type, so Variant must be registered before
    // RegisterStreams runs.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(const VectorBuffer&in)",
        asFUNCTION(ConstructVariantVectorBuffer), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "Variant& opAssign(const VectorBuffer&in)",
        asFUNCTION(VariantAssignVectorBuffer), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "VectorBuffer GetBuffer() const", asFUNCTION(VariantGetBuffer),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "bool opEquals(const VectorBuffer&in) const",
        asFUNCTION(VariantEqualsVectorBuffer), asCALL_CDECL_OBJLAST);

    // The compression helpers take the buffer as an in-reference and return a new VectorBuffer by
    // value.
    engine->RegisterGlobalFunction("VectorBuffer CompressVectorBuffer(VectorBuffer&in)",
        asFUNCTION(CompressVectorBuffer), asCALL_CDECL);
    engine->RegisterGlobalFunction("VectorBuffer DecompressVectorBuffer(VectorBuffer&in)",
        asFUNCTION(DecompressVectorBuffer), asCALL_CDECL);
}

// Collects the matching entries into a vector and converts it to a script string array; the
// filter, flags and recursive switch pass straight to ScanDir.
CScriptArray* FileSystemScanDir(const String& pathName, const String& filter, unsigned flags, bool recursive,
    FileSystem* fileSystem)
{
    Vector<String> result;
    fileSystem->ScanDir(result, pathName, filter, flags, recursive);
    return VectorToArray(result);
}

int FileSystemSystemRun(const String& fileName, CScriptArray* arguments, FileSystem* fileSystem)
{
    // A null argument array makes SystemRun report -1 without running anything.
    if (!arguments)
        return -1;
    return fileSystem->SystemRun(fileName, ArrayToVector<String>(arguments));
}

unsigned FileSystemSystemRunAsync(const String& fileName, CScriptArray* arguments, FileSystem* fileSystem)
{
    // The async form reports a null argument array as M_MAX_UNSIGNED instead.
    if (!arguments)
        return M_MAX_UNSIGNED;
    return fileSystem->SystemRunAsync(fileName, ArrayToVector<String>(arguments));
}

// Bound as the currentDir property setter, with the file system as the last argument.
void FileSystemSetCurrentDir(const String& pathName, FileSystem* fileSystem) { fileSystem->SetCurrentDir(pathName); }

void RegisterFileSystem(asIScriptEngine* engine)
{
    BindObjectMembers<FileSystem>(engine, "FileSystem");
    engine->RegisterObjectMethod("FileSystem", "bool FileExists(const String&in) const",
        asMETHOD(FileSystem, FileExists), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool DirExists(const String&in) const", asMETHOD(FileSystem, DirExists),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool SetLastModifiedTime(const String&in, uint)",
        asMETHOD(FileSystem, SetLastModifiedTime), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "uint GetLastModifiedTime(const String&in) const",
        asMETHOD(FileSystem, GetLastModifiedTime), asCALL_THISCALL);
    // Declared with a plain @ return, so the engine takes the reference of the array as returned.
    engine->RegisterObjectMethod("FileSystem",
        "Array<String>@ ScanDir(const String&in, const String&in, uint, bool) const", asFUNCTION(FileSystemScanDir),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("FileSystem", "bool CreateDir(const String&in)", asMETHOD(FileSystem, CreateDir),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "int SystemCommand(const String&in, bool redirectStdOutToLog = false)",
        asMETHOD(FileSystem, SystemCommand), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "int SystemRun(const String&in, Array<String>@+)",
        asFUNCTION(FileSystemSystemRun), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("FileSystem", "uint SystemCommandAsync(const String&in)",
        asMETHOD(FileSystem, SystemCommandAsync), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "uint SystemRunAsync(const String&in, Array<String>@+)",
        asFUNCTION(FileSystemSystemRunAsync), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("FileSystem", "bool SystemOpen(const String&in, const String&in)",
        asMETHOD(FileSystem, SystemOpen), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool Copy(const String&in, const String&in)",
        asMETHOD(FileSystem, Copy), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool Rename(const String&in, const String&in)",
        asMETHOD(FileSystem, Rename), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool Delete(const String&in)", asMETHOD(FileSystem, Delete),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem",
        "String GetAppPreferencesDir(const String&in org, const String&in app) const",
        asMETHOD(FileSystem, GetAppPreferencesDir), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "String get_currentDir() const", asMETHOD(FileSystem, GetCurrentDir),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "void set_currentDir(const String&in)",
        asFUNCTION(FileSystemSetCurrentDir), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("FileSystem", "void set_executeConsoleCommands(bool)",
        asMETHOD(FileSystem, SetExecuteConsoleCommands), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "bool get_executeConsoleCommands() const",
        asMETHOD(FileSystem, GetExecuteConsoleCommands), asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "String get_programDir() const", asMETHOD(FileSystem, GetProgramDir),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("FileSystem", "String get_userDocumentsDir() const",
        asMETHOD(FileSystem, GetUserDocumentsDir), asCALL_THISCALL);
    // Declares get_fileSystem, which scripts read as the global property fileSystem.
    BindSubsystemGetter<FileSystem>(engine, "FileSystem@+ get_fileSystem()");

    // The path helpers are free functions bound directly as global script functions.
    engine->RegisterGlobalFunction("String GetPath(const String&in)", asFUNCTION(GetPath), asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetFileName(const String&in)", asFUNCTION(GetFileName), asCALL_CDECL);
    // The defaults differ: GetExtension lowercases unless told otherwise, and
    // GetFileNameAndExtension keeps the case unless told otherwise.
    engine->RegisterGlobalFunction("String GetExtension(const String&in, bool lowercaseExtension = true)",
        asFUNCTION(GetExtension), asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetFileNameAndExtension(const String&in, bool lowercaseExtension = false)",
        asFUNCTION(GetFileNameAndExtension), asCALL_CDECL);
    engine->RegisterGlobalFunction("String ReplaceExtension(const String&in, const String&in)",
        asFUNCTION(ReplaceExtension), asCALL_CDECL);
    engine->RegisterGlobalFunction("String AddTrailingSlash(const String&in)", asFUNCTION(AddTrailingSlash),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("String RemoveTrailingSlash(const String&in)", asFUNCTION(RemoveTrailingSlash),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetParentPath(const String&in)", asFUNCTION(GetParentPath), asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetInternalPath(const String&in)", asFUNCTION(GetInternalPath),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsAbsolutePath(const String&in)", asFUNCTION(IsAbsolutePath), asCALL_CDECL);
}

// Factory for a name and optional start offset, bound with an @+ return so the engine adds the
// script's reference.
PackageFile* CreatePackageFileOpened(const String& fileName, unsigned startOffset)
{
    return new PackageFile(GetScriptContext(), fileName, startOffset);
}
// Converts the package's entry names into a script string array returned as a plain handle.
CScriptArray* PackageFileGetEntryNames(PackageFile* package) { return VectorToArray(package->GetEntryNames()); }

void RegisterPackageFile(asIScriptEngine* engine)
{
    BindObjectMembers<PackageFile>(engine, "PackageFile");
    BindFactory<PackageFile>(engine, "PackageFile");
    engine->RegisterObjectBehaviour("PackageFile", asBEHAVE_FACTORY,
        "PackageFile@+ f(const String&in, uint startOffset = 0)", asFUNCTION(CreatePackageFileOpened), asCALL_CDECL);
    engine->RegisterObjectMethod("PackageFile", "bool Open(const String&in, uint startOffset = 0) const",
        asMETHOD(PackageFile, Open), asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "bool Exists(const String&in) const", asMETHOD(PackageFile, Exists),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "const String& get_name() const", asMETHOD(PackageFile, GetName),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "uint get_numFiles() const", asMETHOD(PackageFile, GetNumFiles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "uint get_totalSize() const", asMETHOD(PackageFile, GetTotalSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "uint get_checksum() const", asMETHOD(PackageFile, GetChecksum),
        asCALL_THISCALL);
    // Registered without a get_ prefix, so scripts call compressed() as a method instead of
    // reading a property.
    engine->RegisterObjectMethod("PackageFile", "bool compressed() const", asMETHOD(PackageFile, IsCompressed),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("PackageFile", "Array<String>@ GetEntryNames() const",
        asFUNCTION(PackageFileGetEntryNames), asCALL_CDECL_OBJLAST);
}

}

// Registers the log first, then the streams, then the file system and package files;
// RegisterStreams must run before any binding that names File, VectorBuffer or FileMode, such as
// the graphics PrecacheShaders overloads.
void BindIOScriptApi(asIScriptEngine* engine)
{
    RegisterLog(engine);
    RegisterStreams(engine);
    RegisterFileSystem(engine);
    RegisterPackageFile(engine);
}

}
