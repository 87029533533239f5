#include <Morvek/Resources/XMLFile.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HugePagePool.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>

namespace Morvek
{

namespace
{

/// Where parsed documents live: the library's pages of nodes and attributes (about 32 KB each) come
/// from blocks advised for huge pages, and so does a text of several megabytes, so that a large scene document
/// costs a few page faults instead of one per 4 KB. Everything else comes from the heap.
class XMLMemory
{
public:
    static constexpr std::size_t PAGE_MIN = 31 * 1024;
    static constexpr std::size_t PAGE_MAX = 33 * 1024;
    static constexpr std::size_t LARGE = 4 * 1024 * 1024;

    static XMLMemory& Get()
    {
        // Never destroyed: documents may outlive the static objects.
        static XMLMemory* memory = new XMLMemory();
        return *memory;
    }

    static void* Allocate(std::size_t size)
    {
        if (HugePagePool::USED && size > PAGE_MIN && size <= PAGE_MAX)
        {
            try
            {
                return Get().pages_.Allocate();
            }
            catch (const std::bad_alloc&)
            {
                return nullptr;
            }
        }
        if (HugePagePool::USED && size >= LARGE)
        {
            if (void* memory = HugePagePool::MapBlocks(size))
            {
                XMLMemory& self = Get();
                std::lock_guard<std::mutex> lock(self.mutex_);
                self.large_[memory] = size;
                return memory;
            }
        }
        return std::malloc(size);
    }

    static void Deallocate(void* memory)
    {
        if (!memory)
            return;
        if (HugePagePool::USED)
        {
            XMLMemory& self = Get();
            if (self.pages_.Contains(memory))
            {
                self.pages_.Free(memory);
                return;
            }
            std::unique_lock<std::mutex> lock(self.mutex_);
            auto large = self.large_.find(memory);
            if (large != self.large_.end())
            {
                const std::size_t size = large->second;
                self.large_.erase(large);
                lock.unlock();
                HugePagePool::UnmapBlocks(memory, size);
                return;
            }
        }
        std::free(memory);
    }

private:
    XMLMemory() : pages_(PAGE_MAX) {}

    HugePagePool pages_;
    std::mutex mutex_;
    std::map<void*, std::size_t> large_;
};

// Hands the text pugixml produces to a stream; remembers any short write.
class XMLWriter : public pugi::xml_writer
{
public:
    explicit XMLWriter(Serializer& dest) : dest_(dest), success_(true) {}

    void write(const void* data, size_t size) override
    {
        if (dest_.Write(data, static_cast<unsigned>(size)) != size)
            success_ = false;
    }

    Serializer& dest_;
    bool success_;
};

// Deepest nesting written with indentation: each line is indented by its depth, so deeper documents would
// grow with the square of their depth. Past it lines go unindented.
constexpr unsigned MAX_INDENTED_DEPTH = 64;

// Whether elements nest deeper than the limit, walked without recursion.
bool NestsDeeperThan(const pugi::xml_node& root, unsigned limit)
{
    unsigned depth = 0;
    pugi::xml_node node = root.first_child();
    while (node)
    {
        if (node.first_child())
        {
            if (++depth > limit)
                return true;
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && depth > 0)
        {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return false;
}

// Name hashes of the documents whose parents are being loaded on this thread, outermost first. A parent
// already in the chain would make inheritance recurse without end.
thread_local PODVector<StringHash> inheritChain;

bool IsTextNode(const pugi::xml_node& node) { return node.type() == pugi::node_pcdata; }

bool IsCDataNode(const pugi::xml_node& node) { return node.type() == pugi::node_cdata; }

// Joins a patch node into a neighbouring node of the same text kind. Appending puts the patch text
// after the existing text, prepending before it.
bool TryMergeText(const pugi::xml_node& patchNode, pugi::xml_node existing, bool append)
{
    if (!existing)
        return false;
    if (!((IsTextNode(patchNode) && IsTextNode(existing)) || (IsCDataNode(patchNode) && IsCDataNode(existing))))
        return false;
    String text;
    if (append)
    {
        text = existing.value();
        text += patchNode.value();
    }
    else
    {
        text = patchNode.value();
        text += existing.value();
    }
    existing.set_value(text.CString());
    return true;
}

// "add" without a type: copies of the add element's child nodes, placed by "pos", with text merged at
// the ends.
void AddNodes(const pugi::xml_node& patch, pugi::xml_node target)
{
    const pugi::xml_node first = patch.first_child();
    const pugi::xml_node last = patch.last_child();
    if (!first)
        return;

    const char* pos = patch.attribute("pos").value();
    bool skipFirst = false;
    bool skipLast = false;

    if (!*pos || !strcmp(pos, "append"))
    {
        skipFirst = TryMergeText(first, target.last_child(), true);
        // Copies are appended in order; appending again after the last copy keeps the order.
        pugi::xml_node node = target;
        for (pugi::xml_node child = first; child; child = child.next_sibling())
        {
            if ((child == first && skipFirst) || (child == last && skipLast))
                continue;
            node.append_copy(child);
        }
    }
    else if (!strcmp(pos, "prepend"))
    {
        skipLast = TryMergeText(last, target.first_child(), false);
        pugi::xml_node node = target;
        const pugi::xml_node anchor = target.first_child();
        for (pugi::xml_node child = first; child; child = child.next_sibling())
        {
            if ((child == first && skipFirst) || (child == last && skipLast))
                continue;
            if (anchor)
                node.insert_copy_before(child, anchor);
            else
                node.append_copy(child);
        }
    }
    else if (!strcmp(pos, "before"))
    {
        skipFirst = TryMergeText(first, target.previous_sibling(), true);
        skipLast = TryMergeText(last, target, false);
        pugi::xml_node parent = target.parent();
        for (pugi::xml_node child = first; child; child = child.next_sibling())
        {
            if ((child == first && skipFirst) || (child == last && skipLast))
                continue;
            parent.insert_copy_before(child, target);
        }
    }
    else if (!strcmp(pos, "after"))
    {
        skipFirst = TryMergeText(first, target, true);
        skipLast = TryMergeText(last, target.next_sibling(), false);
        pugi::xml_node parent = target.parent();
        pugi::xml_node anchor = target;
        for (pugi::xml_node child = first; child; child = child.next_sibling())
        {
            if ((child == first && skipFirst) || (child == last && skipLast))
                continue;
            const pugi::xml_node copy = parent.insert_copy_after(child, anchor);
            if (copy)
                anchor = copy;
        }
    }
}

// "add" with a type "@name": appends an attribute with the add element's text.
void AddAttribute(const pugi::xml_node& patch, pugi::xml_node target)
{
    if (!patch.first_child())
        return;
    const char* name = patch.attribute("type").value() + 1;
    pugi::xml_attribute attr = target.append_attribute(name);
    attr.set_value(patch.child_value());
}

void ApplyAdd(const pugi::xml_node& patch, const pugi::xpath_node& target)
{
    if (target.attribute())
        return;
    const char* type = patch.attribute("type").value();
    if (!*type)
        AddNodes(patch, target.node());
    else if (type[0] == '@')
        AddAttribute(patch, target.node());
}

void ApplyReplace(const pugi::xml_node& patch, const pugi::xpath_node& target)
{
    if (pugi::xml_node node = target.node())
    {
        pugi::xml_node parent = node.parent();
        if (pugi::xml_node replacement = patch.first_child())
            parent.insert_copy_before(replacement, node);
        parent.remove_child(node);
    }
    else if (pugi::xml_attribute attr = target.attribute())
        attr.set_value(patch.child_value());
}

void ApplyRemove(const pugi::xpath_node& target)
{
    if (pugi::xml_node node = target.node())
        node.parent().remove_child(node);
    else if (pugi::xml_attribute attr = target.attribute())
        target.parent().remove_attribute(attr);
}

// Why a text did not parse: the parser's reason and the line and column where it stopped. The parse changed the
// copy it worked in, so the lines are counted in the text read again from where it started; without a position
// when the stream cannot be read again or the text was converted from another encoding.
String DescribeParseFailure(const pugi::xml_parse_result& result, Deserializer& source, unsigned start)
{
    String reason(result.description());
    if (!reason.Empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        reason[0] = static_cast<char>(reason[0] + ('a' - 'A'));
    if (result.status == pugi::status_out_of_memory || result.status == pugi::status_internal_error)
        return "could not be parsed: " + reason;
    const bool bytesAsRead = result.encoding == pugi::encoding_utf8 || result.encoding == pugi::encoding_latin1;
    if (!bytesAsRead || result.offset < 0 || source.Seek(start) != start)
        return "is not valid XML: " + reason;

    unsigned line = 1;
    unsigned column = 1;
    bool afterReturn = false;
    unsigned char chunk[4096];
    for (uint64_t left = static_cast<uint64_t>(result.offset); left;)
    {
        const unsigned got = source.Read(chunk, static_cast<unsigned>(Min<uint64_t>(left, sizeof(chunk))));
        if (!got)
            break;
        left -= got;
        for (unsigned i = 0; i < got; ++i)
        {
            const unsigned char c = chunk[i];
            // CR LF, a lone CR and a lone LF each end a line, as the parser reads them.
            if (c == '\n' || c == '\r')
            {
                if (c == '\r' || !afterReturn)
                    ++line;
                column = 1;
                afterReturn = c == '\r';
                continue;
            }
            afterReturn = false;
            // Columns count characters: the continuation bytes of UTF-8 add none.
            if (result.encoding != pugi::encoding_utf8 || (c & 0xc0) != 0x80)
                ++column;
        }
    }
    return ToString("is not valid XML at line %u, column %u: ", line, column) + reason;
}

}

void XMLFile::UseHugePageMemory()
{
    // Documents parsed before still free rightly: memory the default functions gave (the C heap) goes back there.
    pugi::set_memory_management_functions(XMLMemory::Allocate, XMLMemory::Deallocate);
}

XMLFile::XMLFile(Context* context) : Resource(context), document_(new pugi::xml_document()) {}

XMLFile::~XMLFile() = default;

void XMLFile::RegisterObject(Context* context) { context->RegisterFactory<XMLFile>(); }

bool XMLFile::BeginLoad(Deserializer& source)
{
    inheritPending_ = false;
    loadFailureReason_.Clear();
    const unsigned start = source.GetPosition();
    const unsigned dataSize = source.GetSize();
    if (!dataSize && !source.GetName().Empty())
    {
        loadFailureReason_ = "is empty";
        return false;
    }

    // Read into storage of the XML library's own, which the document then parses in place and keeps: a large
    // text is neither copied nor held twice.
    void* buffer = nullptr;
    const unsigned got = source.ReadGrowing(dataSize, 0, [&buffer](uint64_t capacity, unsigned kept) {
        void* grown = pugi::get_memory_allocation_function()(capacity ? capacity : 1);
        if (grown && kept)
            memcpy(grown, buffer, kept);
        if (buffer)
            pugi::get_memory_deallocation_function()(buffer);
        buffer = grown;
        return static_cast<unsigned char*>(grown);
    });
    if (!buffer || got != dataSize)
    {
        if (buffer)
            pugi::get_memory_deallocation_function()(buffer);
        loadFailureReason_ = buffer ? "could not be read whole" : "could not be given memory for its text";
        return false;
    }

    // Malformed text, and text without any element, fail; the document is then empty.
    const pugi::xml_parse_result result =
        document_->load_buffer_inplace_own(buffer, dataSize, pugi::parse_default, pugi::encoding_auto);
    if (!result)
    {
        document_->reset();
        loadFailureReason_ = DescribeParseFailure(result, source, start);
        return false;
    }

    const String inherit = GetRoot().GetAttribute("inherit");
    if (inherit.Empty())
    {
        SetMemoryUse(dataSize);
        return true;
    }
    if (Thread::IsMainThread())
        return Inherit(inherit, dataSize);

    // The cache hands out resources on the main thread only. Queue the parent as a dependency of this file,
    // so that it loads in the background too and this file is not finished before the parent has been read.
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return false;
    if (StringHash(cache->SanitateResourceName(inherit)) == GetNameHash())
    {
        loadFailureReason_ = "inherits itself";
        return false;
    }
    cache->BackgroundLoadResource<XMLFile>(inherit, true, this);
    inheritPending_ = true;
    pendingTextSize_ = dataSize;
    return true;
}

bool XMLFile::EndLoad()
{
    if (!inheritPending_)
        return true;
    inheritPending_ = false;
    return Inherit(GetRoot().GetAttribute("inherit"), pendingTextSize_);
}

bool XMLFile::Inherit(const String& parentName, unsigned textSize)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return false;

    // A file inheriting itself, directly or through others, fails instead of recursing.
    const StringHash parentHash(cache->SanitateResourceName(parentName));
    if (parentHash == GetNameHash() || inheritChain.Contains(parentHash))
    {
        loadFailureReason_ = parentHash == GetNameHash() ? String("inherits itself")
                                                         : "inherits '" + parentName + "', which inherits it in turn";
        return false;
    }

    inheritChain.Push(GetNameHash());
    XMLFile* parentFile = cache->GetResource<XMLFile>(parentName);
    inheritChain.Pop();
    if (!parentFile)
        return false;

    std::unique_ptr<pugi::xml_document> patchDocument(new pugi::xml_document());
    patchDocument.swap(document_);
    document_->reset(*parentFile->document_);
    Patch(XMLElement(this, patchDocument->first_child().internal_object()));

    cache->StoreResourceDependency(this, parentName);
    SetMemoryUse(textSize + parentFile->GetMemoryUse());
    return true;
}

bool XMLFile::Save(Serializer& dest) const { return Save(dest, "\t"); }

bool XMLFile::Save(Serializer& dest, const String& indentation) const
{
    XMLWriter writer(dest);
    const char* indent = NestsDeeperThan(*document_, MAX_INDENTED_DEPTH) ? "" : indentation.CString();
    document_->save(writer, indent, pugi::format_indent, pugi::encoding_auto);
    return writer.success_;
}

bool XMLFile::FromString(const String& source)
{
    if (source.Empty())
        return false;
    MemoryBuffer buffer(source.CString(), source.Length());
    return Load(buffer);
}

String XMLFile::ToString(const String& indentation) const
{
    VectorBuffer dest;
    Save(dest, indentation);
    const unsigned char* data = dest.GetData();
    return data ? String(reinterpret_cast<const char*>(data), dest.GetSize()) : String();
}

XMLElement XMLFile::CreateRoot(const String& name)
{
    document_->reset();
    const pugi::xml_node root = document_->append_child(name.CString());
    return XMLElement(this, root.internal_object());
}

XMLElement XMLFile::GetRoot(const String& name)
{
    const pugi::xml_node root = document_->first_child();
    if (!root)
        return XMLElement();
    if (!name.Empty() && name != root.name())
        return XMLElement();
    return XMLElement(this, root.internal_object());
}

void XMLFile::Patch(XMLFile* patchFile)
{
    if (!patchFile)
        return;
    Patch(patchFile->GetRoot());
}

void XMLFile::Patch(XMLElement patchElement)
{
    // An element made from an XPath result has no plain node and patches nothing.
    const pugi::xml_node patch(patchElement.GetNode());
    if (!patch)
        return;

    for (pugi::xml_node operation = patch.first_child(); operation; operation = operation.next_sibling())
    {
        const pugi::xml_attribute sel = operation.attribute("sel");
        if (!sel)
            continue;

        // The dependency throws on text that is not valid XPath: such a step is skipped.
        pugi::xpath_node target;
        try
        {
            target = document_->select_node(sel.value());
        }
        catch (const std::exception&)
        {
            continue;
        }
        if (!target)
            continue;

        const char* name = operation.name();
        if (!strcmp(name, "add"))
            ApplyAdd(operation, target);
        else if (!strcmp(name, "replace"))
            ApplyReplace(operation, target);
        else if (!strcmp(name, "remove"))
            ApplyRemove(target);
    }
}

}
