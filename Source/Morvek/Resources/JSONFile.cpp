#include <Morvek/Resources/JSONFile.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

#include <rapidjson/document.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>

namespace Morvek
{

namespace
{

using rapidjson::Value;

/// Output of the pretty printer that only counts bytes, so that the text's size is known (and checked)
/// before anything is allocated.
class CountingSink
{
public:
    void Put(char) { ++size_; }
    void Put(const char*, unsigned length) { size_ += length; }
    void PutRepeated(char, uint64_t count) { size_ += count; }
    uint64_t GetSize() const { return size_; }

private:
    uint64_t size_ = 0;
};

/// Output into a buffer already sized by a counting pass.
class BufferSink
{
public:
    explicit BufferSink(char* buffer) : cursor_(buffer) {}
    void Put(char c) { *cursor_++ = c; }
    void Put(const char* text, unsigned length)
    {
        memcpy(cursor_, text, length);
        cursor_ += length;
    }
    void PutRepeated(char c, uint64_t count)
    {
        memset(cursor_, c, count);
        cursor_ += count;
    }

private:
    char* cursor_;
};

template <class Sink> void WriteString(Sink& sink, const char* text, unsigned length)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    sink.Put('"');
    unsigned runStart = 0;
    for (unsigned i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        sink.Put(text + runStart, i - runStart);
        runStart = i + 1;
        sink.Put('\\');
        switch (c)
        {
        case '"':
            sink.Put('"');
            break;
        case '\\':
            sink.Put('\\');
            break;
        case '\b':
            sink.Put('b');
            break;
        case '\f':
            sink.Put('f');
            break;
        case '\n':
            sink.Put('n');
            break;
        case '\r':
            sink.Put('r');
            break;
        case '\t':
            sink.Put('t');
            break;
        default:
        {
            const char escape[5] = {'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 15]};
            sink.Put(escape, 5);
        }
        }
    }
    sink.Put(text + runStart, length - runStart);
    sink.Put('"');
}

template <class Sink> void WriteScalar(Sink& sink, const Value& value)
{
    char buffer[NUMBER_TEXT_CAPACITY];
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        sink.Put("null", 4);
        return;
    case rapidjson::kFalseType:
        sink.Put("false", 5);
        return;
    case rapidjson::kTrueType:
        sink.Put("true", 4);
        return;
    case rapidjson::kStringType:
        WriteString(sink, value.GetString(), value.GetStringLength());
        return;
    case rapidjson::kNumberType:
        if (value.IsDouble())
        {
            // JSON has no non-finite numbers: they are written as the strings "NaN", "Infinity" and
            // "-Infinity", which keep the text valid JSON and which the float getters read back.
            const double number = value.GetDouble();
            if (std::isnan(number))
                WriteString(sink, "NaN", 3);
            else if (std::isinf(number))
                number > 0.0 ? WriteString(sink, "Infinity", 8) : WriteString(sink, "-Infinity", 9);
            else
                sink.Put(buffer, FormatFloat(buffer, number));
        }
        else
        {
            // Integers in full, also beyond 32 bits.
            const std::to_chars_result result = value.IsInt64()
                ? std::to_chars(buffer, buffer + sizeof buffer, value.GetInt64())
                : std::to_chars(buffer, buffer + sizeof buffer, value.GetUint64());
            sink.Put(buffer, static_cast<unsigned>(result.ptr - buffer));
        }
        return;
    default:
        return;
    }
}

/// Pretty-print a value tree without recursion, so that a document of any depth can be written: one line
/// per member or element, indentCount copies of indentChar per level, "key": value, and empty objects and
/// arrays written as {} and [].
template <class Sink> void WriteValue(Sink& sink, const Value& root, char indentChar, unsigned indentCount)
{
    struct Frame
    {
        const Value* container;
        unsigned next;
    };

    auto open = [&sink](const Value& value, PODVector<Frame>& stack) {
        if (value.IsObject())
        {
            if (value.MemberCount() == 0)
                sink.Put("{}", 2);
            else
            {
                sink.Put('{');
                stack.Push(Frame{&value, 0});
            }
        }
        else if (value.IsArray())
        {
            if (value.Empty())
                sink.Put("[]", 2);
            else
            {
                sink.Put('[');
                stack.Push(Frame{&value, 0});
            }
        }
        else
            WriteScalar(sink, value);
    };

    PODVector<Frame> stack;
    open(root, stack);
    while (!stack.Empty())
    {
        Frame& frame = stack.Back();
        const Value& container = *frame.container;
        const bool isObject = container.IsObject();
        const unsigned count = isObject ? container.MemberCount() : container.Size();
        const uint64_t level = stack.Size();
        if (frame.next == count)
        {
            sink.Put('\n');
            sink.PutRepeated(indentChar, (level - 1) * indentCount);
            sink.Put(isObject ? '}' : ']');
            stack.Pop();
            continue;
        }

        if (frame.next)
            sink.Put(',');
        sink.Put('\n');
        sink.PutRepeated(indentChar, level * indentCount);
        const unsigned index = frame.next++;
        // Reading the child before open() may grow the stack and move the frame.
        if (isObject)
        {
            const auto& member = container.MemberBegin()[index];
            if (member.name.IsString())
                WriteString(sink, member.name.GetString(), member.name.GetStringLength());
            else
                WriteString(sink, "", 0);
            sink.Put(": ", 2);
            open(member.value, stack);
        }
        else
            open(container[index], stack);
    }
}

}

JSONFile::JSONFile(Context* context) : Resource(context), document_(new rapidjson::Document(nullptr, 1024)) {}

JSONFile::~JSONFile() = default;

void JSONFile::RegisterObject(Context* context) { context->RegisterFactory<JSONFile>(); }

bool JSONFile::BeginLoad(Deserializer& source)
{
    const unsigned size = source.GetSize();
    if (size == 0 && !source.GetName().Empty())
        return false;
    // The terminator needs one byte more than the stream holds: reckon in 64 bits and refuse what could
    // never be a sensible document rather than wrap or exhaust memory.
    const uint64_t bufferSize = static_cast<uint64_t>(size) + 1;
    if (bufferSize > static_cast<uint64_t>(MAX_TEXT_SIZE) + 1)
        return false;
    SharedArrayPtr<unsigned char> bytes = source.ReadBytes(size, 1);
    if (!bytes)
        return false;
    char* buffer = reinterpret_cast<char*>(bytes.Get());
    buffer[size] = 0;

    document_->SetNull();
    // Iterative parsing keeps the native stack flat however deep the text nests. The library's parse stacks
    // (the reader's and the document's) start without memory, and their first push compares the null pointer plus
    // the pushed size with the end before growing: defined on every platform we build for, but undefined by the
    // letter of the language, and no calling pattern reaches the parser with a stack already grown (each parse
    // makes its reader anew and frees the document's stack at its end). The sanitizer builds compile this file
    // without the pointer-overflow check for that reason (see the top-level CMakeLists.txt); every other check
    // stays on.
    document_->Parse<rapidjson::kParseIterativeFlag>(buffer);
    if (document_->HasParseError() || !(document_->IsObject() || document_->IsArray()))
    {
        document_->SetNull();
        return false;
    }

    SetMemoryUse(size);
    return true;
}

bool JSONFile::Save(Serializer& dest) const { return Save(dest, "\t"); }

bool JSONFile::Save(Serializer& dest, const String& indentation) const
{
    // Only an object or an array loads back as a document.
    if (!document_->IsObject() && !document_->IsArray())
        return false;
    const String text = ToString(indentation);
    // An empty text means the document would not fit in one; every real document prints something.
    if (text.Empty())
        return false;
    return dest.Write(text.CString(), text.Length()) == text.Length();
}

String JSONFile::ToString(const String& indentation) const
{
    const char indentChar = indentation.Empty() ? '\0' : indentation[0];
    const unsigned indentCount = indentation.Length();

    // Deep documents print quadratically many indentation bytes: size the text first and refuse one that
    // could not be loaded back.
    CountingSink counter;
    WriteValue(counter, *document_, indentChar, indentCount);
    if (counter.GetSize() > MAX_TEXT_SIZE)
        return String();

    String text;
    text.Resize(static_cast<unsigned>(counter.GetSize()));
    BufferSink writer(&text[0]);
    WriteValue(writer, *document_, indentChar, indentCount);
    return text;
}

JSONValue JSONFile::CreateRoot(JSONValueType type)
{
    if (type == JSON_OBJECT)
        document_->SetObject();
    else
        document_->SetArray();
    return JSONValue(this, document_.get());
}

JSONValue JSONFile::GetRoot(JSONValueType type)
{
    if ((type == JSON_OBJECT && !document_->IsObject()) || (type == JSON_ARRAY && !document_->IsArray()))
        return JSONValue::EMPTY;
    return JSONValue(this, document_.get());
}

}
