// The script API listings: documentation pages and a code-completion header written through the log, and the
// Markdown reference page, all from one walk over the script engine's registrations.
#include <Morvek/Script/ScriptAPIDump.h>

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Script/Script.h>

#include <angelscript.h>

#include <cstring>

namespace Morvek
{

namespace
{

/// Where a listing's text goes.
struct Output
{
    void operator()(const String& text) const { writer_(text, userData_); }

    ScriptAPIWriter writer_;
    void* userData_;
};

struct HeaderFile
{
    String fileName_;
    String sectionName_;
};

/// A script property made of get_ and set_ accessors, or a plain property.
struct PropertyEntry
{
    String name_;
    String type_;
    /// The index's type of an indexed property (the reference page shows it).
    String index_;
    bool read_ = false;
    bool write_ = false;
};

/// A method or global function as listed.
struct FunctionEntry
{
    asIScriptFunction* function_;
    /// Without namespace, parameter names and (for a method) the class name; no deprecation marker.
    String declaration_;
    bool deprecated_;
};

/// A registered class and its members: methods in registration order, properties sorted by name.
struct ClassEntry
{
    String name_;
    asITypeInfo* type_;
    Vector<FunctionEntry> methods_;
    Vector<FunctionEntry> operators_;
    Vector<PropertyEntry> properties_;
};

/// A global property registered with the engine.
struct ConstantEntry
{
    /// Type declaration and name.
    String declaration_;
    unsigned index_;
};

/// A type or enum with its index in the engine, ordered by name, then index.
struct NamedIndex
{
    String name_;
    unsigned index_;

    bool operator<(const NamedIndex& rhs) const
    {
        return name_ < rhs.name_ || (name_ == rhs.name_ && index_ < rhs.index_);
    }
};

/// What a walk over the engine's registrations finds, each list in the order the listings sort it.
struct APIWalk
{
    Vector<NamedIndex> types_;
    Vector<ClassEntry> classes_;
    Vector<NamedIndex> enums_;
    Vector<FunctionEntry> functions_;
    Vector<PropertyEntry> globalProperties_;
    Vector<ConstantEntry> constants_;
};

/// One line of an event header: an event, or a parameter of the event before it.
struct EventLine
{
    bool event_;
    String name_;
    String type_;
};

struct EventHeader
{
    /// The area's name: "Core" for CoreEvents.h.
    String section_;
    Vector<EventLine> lines_;
};

/// Declarations sort by the text from their first space on: by name, whatever the return type.
bool CompareDeclarations(const String& lhs, const String& rhs)
{
    const unsigned lhsSpace = lhs.Find(' ');
    const unsigned rhsSpace = rhs.Find(' ');
    const String lhsKey = lhsSpace != NPOS ? lhs.Substring(lhsSpace) : lhs;
    const String rhsKey = rhsSpace != NPOS ? rhs.Substring(rhsSpace) : rhs;
    return lhsKey < rhsKey;
}

/// By name, then by the whole text: conversions differ in their return types only.
bool CompareFunctionEntries(const FunctionEntry& lhs, const FunctionEntry& rhs)
{
    if (CompareDeclarations(lhs.declaration_, rhs.declaration_))
        return true;
    if (CompareDeclarations(rhs.declaration_, lhs.declaration_))
        return false;
    return lhs.declaration_ < rhs.declaration_;
}

/// The page's order: by name, then by the whole declaration.
bool CompareByName(const FunctionEntry& lhs, const FunctionEntry& rhs)
{
    const int names = strcmp(lhs.function_->GetName(), rhs.function_->GetName());
    return names != 0 ? names < 0 : lhs.declaration_ < rhs.declaration_;
}

bool ComparePropertyEntries(const PropertyEntry& lhs, const PropertyEntry& rhs) { return lhs.name_ < rhs.name_; }

bool CompareHeaderFiles(const HeaderFile& lhs, const HeaderFile& rhs) { return lhs.sectionName_ < rhs.sectionName_; }

bool CompareConstants(const ConstantEntry& lhs, const ConstantEntry& rhs)
{
    return CompareDeclarations(lhs.declaration_, rhs.declaration_);
}

bool IsAlphaNumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

/// The parameter text of an accessor's declaration between open (its first occurrence) and the next ")", without
/// "const " and references.
String AccessorParameter(const String& declaration, unsigned open, char close)
{
    if (open == NPOS)
        return String();
    const unsigned end = declaration.Find(close, open + 1);
    String type = declaration.Substring(open + 1, end != NPOS ? end - open - 1 : NPOS);
    type.Replace("const ", "");
    type.Replace("&in", "");
    type.Replace("&", "");
    return type.Trimmed();
}

/// Add a get_ or set_ accessor to the property entry it belongs to.
void ExtractPropertyInfo(const String& functionName, const String& declaration, Vector<PropertyEntry>& entries)
{
    const String propertyName = functionName.Substring(4);
    PropertyEntry* entry = nullptr;
    for (PropertyEntry& existing : entries)
    {
        if (existing.name_ == propertyName)
        {
            entry = &existing;
            break;
        }
    }
    if (!entry)
    {
        entries.Push(PropertyEntry());
        entry = &entries.Back();
        entry->name_ = propertyName;
    }

    if (functionName.Contains("get_"))
    {
        entry->read_ = true;
        const Vector<String> words = declaration.Split(' ');
        if (!words.Empty())
        {
            String type = words[0] == "const" && words.Size() > 1 ? words[1] : words[0];
            // An index parameter: an indexed property.
            if (!declaration.Contains("()"))
            {
                type += "[]";
                entry->index_ = AccessorParameter(declaration, declaration.Find('('), ')');
            }
            type.Replace("&", "");
            entry->type_ = type;
        }
    }
    if (functionName.Contains("set_"))
    {
        entry->write_ = true;
        const unsigned comma = declaration.Find(',');
        if (entry->type_.Empty())
            entry->type_ = AccessorParameter(declaration, comma != NPOS ? comma : declaration.Find('('), ')');
        if (comma != NPOS && entry->index_.Empty())
            entry->index_ = AccessorParameter(declaration, declaration.Find('('), ',');
    }
}

/// The declaration as listed: without namespace, tabs written as "\t".
String ListedDeclaration(asIScriptFunction* function, bool parameterNames = false)
{
    String declaration(function->GetDeclaration(true, false, parameterNames));
    declaration.Replace("\t", "\\t");
    return declaration;
}

const String DEPRECATION_MARKER = "const String&in = \"deprecated:";

/// Remove the deprecation marker parameter from a declaration; false when it has none.
bool RemoveDeprecationMarker(String& declaration)
{
    const unsigned marker = declaration.FindLast(DEPRECATION_MARKER);
    if (marker == NPOS)
        return false;
    const unsigned end = declaration.Find(')', marker);
    declaration.Erase(marker, end != NPOS ? end - marker : declaration.Length() - marker);
    const unsigned comma = declaration.Find(", ", marker >= 2 ? marker - 2 : 0);
    if (comma != NPOS)
        declaration.Erase(comma, 2);
    return true;
}

/// Walk the engine's object types, enums, global functions and global properties.
APIWalk WalkAPI(asIScriptEngine* engine)
{
    APIWalk walk;
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        walk.types_.Push(NamedIndex{engine->GetObjectTypeByIndex(i)->GetName(), i});
    Sort(walk.types_.Begin(), walk.types_.End());

    for (const NamedIndex& type : walk.types_)
    {
        ClassEntry entry{type.name_, engine->GetObjectTypeByIndex(type.index_), {}, {}, {}};
        asITypeInfo* typeInfo = entry.type_;
        for (asUINT j = 0; j < typeInfo->GetMethodCount(); ++j)
        {
            asIScriptFunction* method = typeInfo->GetMethodByIndex(j);
            const String methodName(method->GetName());
            String declaration = ListedDeclaration(method);
            if (methodName.Contains("get_") || methodName.Contains("set_"))
                ExtractPropertyInfo(methodName, declaration, entry.properties_);
            else
            {
                const bool isOperator = declaration.Contains("::op");
                declaration.Replace(type.name_ + "::", "");
                const bool deprecated = RemoveDeprecationMarker(declaration);
                (isOperator ? entry.operators_ : entry.methods_).Push(FunctionEntry{method, declaration, deprecated});
            }
        }
        for (asUINT j = 0; j < typeInfo->GetPropertyCount(); ++j)
        {
            const char* name = nullptr;
            int typeId = 0;
            typeInfo->GetProperty(j, &name, &typeId);
            PropertyEntry property;
            property.name_ = name;
            property.type_ = engine->GetTypeDeclaration(typeId);
            property.read_ = property.write_ = true;
            entry.properties_.Push(property);
        }
        Sort(entry.properties_.Begin(), entry.properties_.End(), ComparePropertyEntries);
        walk.classes_.Push(entry);
    }

    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
        const String functionName(function->GetName());
        const String declaration = ListedDeclaration(function);
        if (functionName.Contains("set_") || functionName.Contains("get_"))
            ExtractPropertyInfo(functionName, declaration, walk.globalProperties_);
        else
            walk.functions_.Push(FunctionEntry{function, declaration, false});
    }
    Sort(walk.functions_.Begin(), walk.functions_.End(), CompareFunctionEntries);
    Sort(walk.globalProperties_.Begin(), walk.globalProperties_.End(), ComparePropertyEntries);

    for (asUINT i = 0; i < engine->GetEnumCount(); ++i)
        walk.enums_.Push(NamedIndex{engine->GetEnumByIndex(i)->GetName(), i});
    Sort(walk.enums_.Begin(), walk.enums_.End());

    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        int typeId = 0;
        engine->GetGlobalPropertyByIndex(i, &name, nullptr, &typeId);
        walk.constants_.Push(ConstantEntry{String(engine->GetTypeDeclaration(typeId)) + " " + name, i});
    }
    Sort(walk.constants_.Begin(), walk.constants_.End(), CompareConstants);
    return walk;
}

/// The events of the engine's event headers under path, sorted by section; headers that cannot be opened are
/// left out. Empty when there are none.
Vector<EventHeader> ReadEventHeaders(Context* context, const String& path, bool& found)
{
    // The subsystem when there is one (it may restrict access); else a scanner of our own.
    SharedPtr<FileSystem> fileSystem(context->GetSubsystem<FileSystem>());
    if (!fileSystem)
        fileSystem = new FileSystem(context);
    Vector<String> fileNames;
    fileSystem->ScanDir(fileNames, path, "*.h", SCAN_FILES, true);

    Vector<HeaderFile> files;
    for (const String& fileName : fileNames)
    {
        String sectionName = GetFileNameAndExtension(fileName);
        sectionName.Replace("Events2D", "2DEvents");
        if (sectionName.EndsWith("Events.h"))
            files.Push(HeaderFile{fileName, sectionName});
    }
    found = !files.Empty();
    Sort(files.Begin(), files.End(), CompareHeaderFiles);

    Vector<EventHeader> headers;
    for (const HeaderFile& header : files)
    {
        File file(context, path + header.fileName_);
        if (!file.IsOpen())
            continue;

        String section = header.sectionName_.Substring(0, header.sectionName_.Find("Events.h"));
        const unsigned slash = section.Find('/');
        if (slash != NPOS)
            section = section.Substring(slash + 1);
        headers.Push(EventHeader{section, {}});
        Vector<EventLine>& lines = headers.Back().lines_;

        while (!file.IsEof())
        {
            const String line = file.ReadLine();
            // The engine declares events with its prefixed macro; plain declarations read the same way.
            if (line.StartsWith("EVENT") || line.StartsWith("MORVEK_EVENT"))
            {
                const Vector<String> parts = line.Split(',');
                if (parts.Size() == 2 && !parts[1].Empty())
                    lines.Push(EventLine{true, parts[1].Substring(0, parts[1].Length() - 1).Trimmed(), String()});
            }
            else if (line.Contains("PARAM"))
            {
                const Vector<String> parts = line.Split(',');
                if (parts.Size() == 2)
                {
                    const String paramName = parts[1].Substring(0, parts[1].Find(')')).Trimmed();
                    const unsigned comment = parts[1].Find("// ");
                    const String paramType = parts[1].Substring(comment != NPOS ? comment + 3 : 2);
                    if (!paramName.Empty() && !paramType.Empty())
                        lines.Push(EventLine{false, paramName, paramType});
                }
            }
        }
    }
    return headers;
}

/// A documentation row: the declaration as a list item.
String DoxygenRow(const String& row, const char* /*separator*/) { return "- " + row + "\n"; }

/// A header row: handles dropped, bracket arrays as the template, ended as a declaration.
String HeaderRow(const String& text, const char* separator)
{
    String row = text;
    row.Replace("@", "");
    row.Replace("?&", "void*");
    // Bracket arrays become the template form around their own element type.
    for (unsigned pos = row.Find("[]"); pos != NPOS; pos = row.Find("[]"))
    {
        unsigned start = pos;
        while (start > 0 && IsAlphaNumeric(row[start - 1]))
            --start;
        const String elementType = row.Substring(start, pos - start);
        row = row.Substring(0, start) + "Array<" + elementType + ">" + row.Substring(pos + 2);
    }
    return row + separator + "\n";
}

/// The events of the engine's event headers under path, one heading per header.
void WriteEventList(const Output& write, Context* context, const String& path)
{
    bool found = false;
    const Vector<EventHeader> headers = ReadEventHeaders(context, path, found);
    if (!found)
        return;

    write("\n\\page EventList Event list\n");
    for (const EventHeader& header : headers)
    {
        write("\n## %" + header.section_ + " events\n");
        for (const EventLine& line : header.lines_)
            write(line.event_ ? "\n### " + line.name_ + "\n" : "- %" + line.name_ + " : " + line.type_ + "\n");
    }
    write("\n");
}

/// The editable attributes of every type that registered attributes.
void WriteAttributeList(const Output& write, Context* context)
{
    write("\n\\page AttributeList Attribute list\n");

    struct TypeAttributes
    {
        String name_;
        const Vector<AttributeInfo>* attributes_;
        bool operator<(const TypeAttributes& rhs) const { return name_ < rhs.name_; }
    };
    Vector<TypeAttributes> types;
    const HashMap<StringHash, Vector<AttributeInfo>>& allAttributes = context->GetAllAttributes();
    for (auto it = allAttributes.Begin(); it != allAttributes.End(); ++it)
        types.Push(TypeAttributes{context->GetTypeName(it->first_), &it->second_});
    Sort(types.Begin(), types.End());

    for (const TypeAttributes& type : types)
    {
        bool editable = false;
        for (const AttributeInfo& attribute : *type.attributes_)
            editable |= !(attribute.mode_ & AM_NOEDIT);
        if (!editable)
            continue;

        write("\n### " + type.name_ + "\n");
        for (const AttributeInfo& attribute : *type.attributes_)
        {
            if (attribute.mode_ & AM_NOEDIT)
                continue;
            // Doxygen would link words that name classes: escape them.
            Vector<String> words = attribute.name_.Split(' ');
            for (String& word : words)
            {
                const char first = word.Empty() ? '\0' : word[0];
                if (word.Length() > 1 && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
                    word = "%" + word;
            }
            String typeName = Variant::GetTypeName(attribute.type_);
            if (typeName == "Int" || typeName == "Bool" || typeName == "Float")
                typeName[0] = ToLowerAscii(typeName[0]);
            write("- " + String::Joined(words, " ") + " : " + typeName + "\n");
        }
    }
    write("\n");
}

/// The documentation pages before the classes: event and attribute lists, contents and the class list.
void BeginDoxygen(const Output& write, Context* context, const String& sourceTree, const Vector<NamedIndex>& types)
{
    write("namespace Morvek\n{\n\n/**\n");
    String path = sourceTree;
    if (!path.Empty())
        path = AddTrailingSlash(path) + "Source/Morvek/";
    WriteEventList(write, context, path);
    WriteAttributeList(write, context);
    write("\n\\page ScriptAPI Scripting API\n\n");

    write("\\section ScriptAPI_TableOfContents Table of contents\n");
    static const char* const sections[][2] = {{"ScriptAPI_ClassList", "Class list"}, {"ScriptAPI_Classes", "Classes"},
        {"ScriptAPI_Enums", "Enumerations"}, {"ScriptAPI_GlobalFunctions", "Global functions"},
        {"ScriptAPI_GlobalProperties", "Global properties"}, {"ScriptAPI_GlobalConstants", "Global constants"}};
    for (const auto& section : sections)
        write(String("\\ref ") + section[0] + " \"" + section[1] + "\"<br>\n");
    write("\n");
    write("\\section ScriptAPI_ClassList Class list\n\n");
    for (const NamedIndex& type : types)
        write("<a href=\"#Class_" + type.name_ + "\"><b>" + type.name_ + "</b></a>\n");
    write("\n\\section ScriptAPI_Classes Classes\n");
}

void BeginHeader(const Output& write, Context* /*context*/, const String& /*sourceTree*/,
    const Vector<NamedIndex>& /*types*/)
{
    write("// Script API header intended to be 'force included' in IDE for AngelScript content assist / code "
          "completion\n\n#define int8 signed char\n#define int16 signed short\n#define int64 long\n"
          "#define uint8 unsigned char\n#define uint16 unsigned short\n#define uint64 unsigned long\n"
          "#define null 0\n");
    write("\n// Classes\n");
}

String DoxygenClass(const String& name) { return "<a name=\"Class_" + name + "\"></a>\n" + "\n### " + name + "\n"; }

String HeaderClass(const String& name)
{
    return (name == "Array" ? "\ntemplate <class T> class " : "\nclass ") + name + "\n{\n";
}

/// What sets the two listings apart; both write the same walk.
struct DumpStyle
{
    void (*begin_)(const Output& write, Context* context, const String& sourceTree, const Vector<NamedIndex>& types);
    String (*classBegin_)(const String& name);
    const char* methodsHeading_;
    const char* propertiesHeading_;
    const char* classEnd_;
    const char* enumsHeading_;
    const char* enumBegin_[2]; // before and after the name
    const char* enumEnd_;
    const char* functionsHeading_;
    const char* globalPropertiesHeading_;
    const char* constantsHeading_;
    const char* end_;
    // A remark ("readonly", "deprecated") on a line of its own before the row, else as a comment after it.
    bool remarkBefore_;
    String (*row_)(const String& row, const char* separator);
};

// Indexed by DumpMode.
const DumpStyle DUMP_STYLES[] = {
    {BeginDoxygen, DoxygenClass, "\nMethods:\n\n", "\nProperties:\n\n", "\n",
        "\\section ScriptAPI_Enums Enumerations\n", {"\n### ", "\n\n"}, "\n",
        "\\section ScriptAPI_GlobalFunctions Global functions\n",
        "\\section ScriptAPI_GlobalProperties Global properties\n",
        "\\section ScriptAPI_GlobalConstants Global constants\n", "*/\n\n}\n", false, DoxygenRow},
    {BeginHeader, HeaderClass, "// Methods:\n", "\n// Properties:\n", "};\n", "\n// Enumerations\n",
        {"\nenum ", "\n{\n"}, "};\n", "\n// Global functions\n", "\n// Global properties\n", "\n// Global constants\n",
        "", true, HeaderRow},
};

String WithRemark(const DumpStyle& style, const String& row, const char* remark)
{
    return style.remarkBefore_ ? String("/* ") + remark + " */\n" + row : row + " // " + remark;
}

void WriteApiRow(const Output& write, const DumpStyle& style, const String& text, bool removeReferences,
    const char* separator)
{
    String row = text;
    row.Replace("&in", "&");
    row.Replace("&out", "&");
    if (removeReferences)
        row.Replace("&", "");
    write(style.row_(row, separator));
}

void WritePropertyRows(const Output& write, const DumpStyle& style, const Vector<PropertyEntry>& entries,
    bool removeReferences)
{
    for (const PropertyEntry& entry : entries)
    {
        const char* remark = !entry.write_ ? "readonly" : (!entry.read_ ? "writeonly" : nullptr);
        const String row = entry.type_ + " " + entry.name_;
        WriteApiRow(write, style, remark ? WithRemark(style, row, remark) : row, removeReferences, ";");
    }
}

void WriteListing(const Output& write, Context* context, asIScriptEngine* engine, const DumpStyle& style,
    const String& sourceTree)
{
    const APIWalk walk = WalkAPI(engine);
    style.begin_(write, context, sourceTree, walk.types_);

    for (const ClassEntry& entry : walk.classes_)
    {
        write(style.classBegin_(entry.name_));
        // The remark is part of the text that sorts.
        Vector<String> methods;
        for (const FunctionEntry& method : entry.methods_)
            methods.Push(
                method.deprecated_ ? WithRemark(style, method.declaration_, "deprecated") : method.declaration_);
        Sort(methods.Begin(), methods.End(), CompareDeclarations);
        if (!methods.Empty())
        {
            write(style.methodsHeading_);
            for (const String& declaration : methods)
                WriteApiRow(write, style, declaration, false, ";");
        }
        if (!entry.properties_.Empty())
        {
            write(style.propertiesHeading_);
            WritePropertyRows(write, style, entry.properties_, false);
        }
        write(style.classEnd_);
    }

    write(style.enumsHeading_);
    for (const NamedIndex& enumType : walk.enums_)
    {
        asITypeInfo* enumInfo = engine->GetEnumByIndex(enumType.index_);
        write(style.enumBegin_[0] + enumType.name_ + style.enumBegin_[1]);
        for (asUINT j = 0; j < enumInfo->GetEnumValueCount(); ++j)
        {
            int value = 0;
            WriteApiRow(write, style, enumInfo->GetEnumValueByIndex(j, &value), false, ",");
        }
        write(style.enumEnd_);
    }

    write(style.functionsHeading_);
    for (const FunctionEntry& function : walk.functions_)
        WriteApiRow(write, style, function.declaration_, false, ";");

    write(style.globalPropertiesHeading_);
    WritePropertyRows(write, style, walk.globalProperties_, true);

    write(style.constantsHeading_);
    for (const ConstantEntry& constant : walk.constants_)
        WriteApiRow(write, style, constant.declaration_, true, ";");

    write(style.end_);
}

void WriteToLog(const String& text, void* /*userData*/) { Log::WriteRaw(text); }

// The reference page.

/// The anchor a Markdown renderer gives a heading: lower case, spaces as dashes, other punctuation dropped.
String HeadingAnchor(const String& heading)
{
    String anchor;
    for (unsigned i = 0; i < heading.Length(); ++i)
    {
        const char c = heading[i];
        if (IsAlphaNumeric(c) || c == '_' || c == '-')
            anchor += ToLowerAscii(c);
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

String Link(const String& text, const String& heading) { return "[" + text + "](#" + HeadingAnchor(heading) + ")"; }

/// Items joined by commas in lines of at most 120 characters where the items allow.
String WrappedList(const Vector<String>& items)
{
    String text;
    String line;
    for (unsigned i = 0; i < items.Size(); ++i)
    {
        const String item = items[i] + (i + 1 < items.Size() ? "," : "");
        if (!line.Empty() && line.Length() + 1 + item.Length() > 120)
        {
            text += line + "\n";
            line.Clear();
        }
        line += line.Empty() ? item : " " + item;
    }
    return text + line + "\n";
}

/// A declaration as the page shows it: with the parameter names the registration gave, in the script's own
/// notation (references with their direction, handles), without the class name.
String ReferenceDeclaration(const FunctionEntry& entry, const String& className)
{
    String declaration = ListedDeclaration(entry.function_, true);
    if (!className.Empty())
        declaration.Replace(className + "::", "");
    RemoveDeprecationMarker(declaration);
    return "- `" + declaration + "`" + (entry.deprecated_ ? " (deprecated)\n" : "\n");
}

String ReferencePropertyRow(const PropertyEntry& entry)
{
    String text = entry.type_;
    if (!entry.index_.Empty())
    {
        if (text.EndsWith("[]"))
            text = text.Substring(0, text.Length() - 2);
        text += " " + entry.name_ + "[" + entry.index_ + "]";
    }
    else
        text += " " + entry.name_;
    const char* remark = !entry.write_ ? " (read-only)" : (!entry.read_ ? " (write-only)" : "");
    return "- `" + text + "`" + remark + "\n";
}

/// What kind of type the class is, for a line under its heading.
String TypeKind(const ClassEntry& entry)
{
    const asDWORD flags = entry.type_->GetFlags();
    if (flags & asOBJ_TEMPLATE)
        return "Template type (`" + entry.name_ + "<T>`).";
    if (flags & asOBJ_SCRIPT_OBJECT)
        return "Interface for script classes.";
    if (flags & asOBJ_VALUE)
        return "Value type: assignment copies it.";
    if (flags & asOBJ_NOCOUNT)
        return "Reference type owned by the engine: held by handle (`" + entry.name_ + "@`) while the engine keeps it.";
    return "Reference type: held by handle (`" + entry.name_ + "@`), alive while a handle holds it.";
}

/// A factory or constructor as the page shows it: called by the type's name, or an initialisation list.
String ConstructorRow(asITypeInfo* type, asIScriptFunction* function, bool list)
{
    String declaration = ListedDeclaration(function, true);
    if (list)
    {
        // "T[]@ $list(int&in type, int&in list) { repeat T }": only the list's pattern tells the script anything.
        const unsigned pattern = declaration.Find(") {");
        return "- initialisation list `" + (pattern != NPOS ? declaration.Substring(pattern + 2) : declaration) + "`\n";
    }
    declaration.Replace(String(type->GetName()) + "::", "");
    // A template's factories take the subtype first, which the script never writes.
    if (type->GetFlags() & asOBJ_TEMPLATE)
    {
        declaration.Replace("(int&in, ", "(");
        declaration.Replace("(int&in)", "()");
    }
    return "- `" + declaration + "`\n";
}

/// The type's factories and constructors, in registration order.
Vector<String> Constructors(asITypeInfo* type)
{
    Vector<String> rows;
    for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
        rows.Push(ConstructorRow(type, type->GetFactoryByIndex(i), false));
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        if (behaviour == asBEHAVE_CONSTRUCT || behaviour == asBEHAVE_LIST_CONSTRUCT ||
            behaviour == asBEHAVE_LIST_FACTORY)
            rows.Push(ConstructorRow(type, function, behaviour != asBEHAVE_CONSTRUCT));
    }
    return rows;
}

/// The value of a constant global property as script source writes it; empty for others.
String ConstantValue(asIScriptEngine* engine, unsigned index)
{
    const char* name = nullptr;
    int typeId = 0;
    bool isConst = false;
    void* pointer = nullptr;
    engine->GetGlobalPropertyByIndex(index, &name, nullptr, &typeId, &isConst, nullptr, &pointer);
    if (!isConst || !pointer)
        return String();
    switch (typeId)
    {
    case asTYPEID_BOOL:
        return String(*static_cast<bool*>(pointer));
    case asTYPEID_INT8:
        return String(static_cast<int>(*static_cast<signed char*>(pointer)));
    case asTYPEID_INT16:
        return String(static_cast<int>(*static_cast<short*>(pointer)));
    case asTYPEID_INT32:
        return String(*static_cast<int*>(pointer));
    case asTYPEID_UINT8:
        return String(static_cast<unsigned>(*static_cast<unsigned char*>(pointer)));
    case asTYPEID_UINT16:
        return String(static_cast<unsigned>(*static_cast<unsigned short*>(pointer)));
    case asTYPEID_UINT32:
        return String(*static_cast<unsigned*>(pointer));
    case asTYPEID_INT64:
        return ToString("%lld", static_cast<long long>(*static_cast<asINT64*>(pointer)));
    case asTYPEID_UINT64:
        return ToString("%llu", static_cast<unsigned long long>(*static_cast<asQWORD*>(pointer)));
    case asTYPEID_FLOAT:
        return String(*static_cast<float*>(pointer));
    case asTYPEID_DOUBLE:
        return String(*static_cast<double*>(pointer));
    default:
        break;
    }
    if (typeId == engine->GetTypeIdByDecl("String"))
        return "\"" + *static_cast<String*>(pointer) + "\"";
    asITypeInfo* type = engine->GetTypeInfoById(typeId);
    if (type && (type->GetFlags() & asOBJ_ENUM))
    {
        const int value = *static_cast<int*>(pointer);
        for (asUINT i = 0; i < type->GetEnumValueCount(); ++i)
        {
            int enumValue = 0;
            const char* valueName = type->GetEnumValueByIndex(i, &enumValue);
            if (enumValue == value)
                return valueName;
        }
        return String(value);
    }
    return String();
}

/// The style names of the engine's default UI style file under the source tree, in file order.
Vector<String> DefaultStyleNames(Context* context, const String& sourceTree)
{
    Vector<String> names;
    File file(context, AddTrailingSlash(sourceTree) + "bin/CoreData/UI/DefaultStyle.xml");
    XMLFile styles(context);
    if (!file.IsOpen() || !styles.Load(file))
        return names;
    for (XMLElement style = styles.GetRoot().GetChild("element"); style; style = style.GetNext("element"))
        names.Push("`" + style.GetAttribute("type") + "`");
    return names;
}

const char* const REFERENCE_INTRODUCTION =
    "# Script API reference\n"
    "\n"
    "Everything a game's AngelScript code can use: the classes with their constructors, properties, methods and\n"
    "operators, the enumerations with their values, the global functions, properties and constants, and the\n"
    "events with their parameters. The page is generated from the engine's own script registrations and event\n"
    "headers, so it lists exactly what a script compiles against; do not edit it by hand. After a change to the\n"
    "registrations, write it again from a build directory with\n"
    "\n"
    "    MORVEK_WRITE_SCRIPT_API=1 Tests/ScriptAPITests --gtest_filter=ScriptAPIReference.*\n"
    "\n"
    "(the same test, without the variable, fails while the page is out of date).\n";

const char* const REFERENCE_READING =
    "## Reading this page\n"
    "\n"
    "- Declarations are AngelScript's: `T@` is a handle to an object of a reference type (`T@+` the same, seen\n"
    "  from the engine's side), `const T&in` an input passed by reference, `T&out` an output, `T[]` an array\n"
    "  (`Array<T>`). Default arguments follow `=`.\n"
    "- Handles are assigned with `@`: `@gameScene = Scene();`, `@box.model = cache.GetResource(\"Model\",\n"
    "  \"Models/Box.mdl\");`. A plain `=` copies the object's value, which engine objects refuse (\"No appropriate\n"
    "  opAssign method found\").\n"
    "- Properties are read and written as fields (`node.position = Vector3(0.0f, 1.0f, 0.0f);`); an indexed\n"
    "  property takes its index in brackets (`bool keyDown[int]` is read as `input.keyDown[KEY_W]`). Marked ones\n"
    "  can only be read or only be written.\n"
    "- Constructors are called by the type's name: `Vector3(1.0f, 2.0f, 3.0f)`, `Scene()`, `Button()`. Engine\n"
    "  objects without one come from other objects: nodes from `CreateChild`, components from `CreateComponent`,\n"
    "  resources from `cache.GetResource`.\n"
    "- A class lists every member it has, its base classes' included. Its conversion operators (`opImplCast`)\n"
    "  name the types a handle of it converts to on assignment: `UIElement@ element = eventData[\"Element\"].GetPtr();`.\n"
    "- The global properties are the subsystems (`cache`, `engine`, `input`, `renderer`, `ui`...) and what the\n"
    "  running code belongs to (`scene`, `node`, `self`, `scriptFile`): a script's own variables need other names.\n"
    "- Events are subscribed to by name: `SubscribeToEvent(\"Update\", \"HandleUpdate\")`, or for one sender\n"
    "  `SubscribeToEvent(button, \"Released\", \"HandleReleased\")`. The handler is\n"
    "  `void HandleUpdate(StringHash eventType, VariantMap& eventData)` (or takes no parameters) and reads each\n"
    "  parameter by its name with the getter of its type: `eventData[\"TimeStep\"].GetFloat()`, `GetInt()`,\n"
    "  `GetBool()`, `GetString()`, and `GetPtr()` for a Ptr, which names an object.\n"
    "- Mistakes in scripts (compile errors, script exceptions) are reported on standard error.\n";

const char* const REFERENCE_STYLES =
    "\n## UI styles\n"
    "\n"
    "With CoreData's style file as the default style of the user interface\n"
    "(`@ui.root.defaultStyle = cache.GetResource(\"XMLFile\", \"UI/DefaultStyle.xml\");`), `SetStyleAuto()` gives a\n"
    "widget the style named as its type and `SetStyle(name)` any of them. The styles of `UI/DefaultStyle.xml`:\n"
    "\n";

void WriteReference(String& page, Context* context, asIScriptEngine* engine, const String& sourceTree)
{
    const APIWalk walk = WalkAPI(engine);
    bool found = false;
    const Vector<EventHeader> events =
        ReadEventHeaders(context, AddTrailingSlash(sourceTree) + "Source/Morvek/", found);

    page += REFERENCE_INTRODUCTION;

    static const char* const sections[] = {"Reading this page", "Classes", "Enumerations", "Global functions",
        "Global properties", "Global constants", "Events", "UI styles"};
    page += "\n## Contents\n\n";
    for (const char* section : sections)
        page += "- " + Link(section, section) + "\n";
    Vector<String> items;
    for (const ClassEntry& entry : walk.classes_)
        items.Push(Link(entry.name_, entry.name_));
    page += "\nClasses:\n" + WrappedList(items);
    items.Clear();
    for (const NamedIndex& enumType : walk.enums_)
        items.Push(Link(enumType.name_, enumType.name_));
    page += "\nEnumerations:\n" + WrappedList(items);
    items.Clear();
    for (const EventHeader& header : events)
        items.Push(Link(header.section_, header.section_ + " events"));
    page += "\nEvents:\n" + WrappedList(items);

    page += "\n";
    page += REFERENCE_READING;

    page += "\n## Classes\n";
    for (const ClassEntry& entry : walk.classes_)
    {
        page += "\n### " + entry.name_ + "\n\n" + TypeKind(entry) + "\n";
        const Vector<String> constructors = Constructors(entry.type_);
        if (!constructors.Empty())
        {
            page += "\nConstructors:\n\n";
            for (const String& row : constructors)
                page += row;
        }
        if (!entry.properties_.Empty())
        {
            page += "\nProperties:\n\n";
            for (const PropertyEntry& property : entry.properties_)
                page += ReferencePropertyRow(property);
        }
        static const char* const functionLists[] = {"Methods", "Operators"};
        const Vector<FunctionEntry>* lists[] = {&entry.methods_, &entry.operators_};
        for (unsigned i = 0; i < 2; ++i)
        {
            if (lists[i]->Empty())
                continue;
            Vector<FunctionEntry> sorted = *lists[i];
            Sort(sorted.Begin(), sorted.End(), CompareByName);
            page += String("\n") + functionLists[i] + ":\n\n";
            for (const FunctionEntry& function : sorted)
                page += ReferenceDeclaration(function, entry.name_);
        }
    }

    page += "\n## Enumerations\n";
    for (const NamedIndex& enumType : walk.enums_)
    {
        asITypeInfo* enumInfo = engine->GetEnumByIndex(enumType.index_);
        page += "\n### " + enumType.name_ + "\n\n";
        for (asUINT j = 0; j < enumInfo->GetEnumValueCount(); ++j)
        {
            int value = 0;
            const String name(enumInfo->GetEnumValueByIndex(j, &value));
            page += "- `" + name + "` = " + String(value) + "\n";
        }
    }

    page += "\n## Global functions\n\n";
    Vector<FunctionEntry> functions = walk.functions_;
    Sort(functions.Begin(), functions.End(), CompareByName);
    for (const FunctionEntry& function : functions)
        page += ReferenceDeclaration(function, String());

    page += "\n## Global properties\n\n";
    for (const PropertyEntry& property : walk.globalProperties_)
        page += ReferencePropertyRow(property);

    page += "\n## Global constants\n\n";
    for (const ConstantEntry& constant : walk.constants_)
    {
        const String value = ConstantValue(engine, constant.index_);
        page += value.Empty() ? "- `" + constant.declaration_ + "`\n"
                              : "- `const " + constant.declaration_ + " = " + value + "`\n";
    }

    page += "\n## Events\n\nEach area's events in the order the engine declares them, with the name and type of each "
            "parameter\n(a handler reads it as `eventData[\"Name\"]`).\n";
    for (const EventHeader& header : events)
    {
        page += "\n### " + header.section_ + " events\n\n| Event | Parameters |\n|---|---|\n";
        // A parameter before the first event belongs to none.
        Vector<String> rows;
        for (const EventLine& line : header.lines_)
        {
            if (line.event_)
                rows.Push("| `" + line.name_ + "` |");
            else if (!rows.Empty())
                rows.Back() += String(rows.Back().EndsWith("|") ? " " : ", ") + "`" + line.name_ + "` " + line.type_;
        }
        for (const String& row : rows)
            page += row + (row.EndsWith("|") ? " none |\n" : " |\n");
    }

    page += REFERENCE_STYLES;
    page += WrappedList(DefaultStyleNames(context, sourceTree));
}

}

void WriteScriptAPIListing(Context* context, asIScriptEngine* engine, DumpMode mode, const String& sourceTree,
    ScriptAPIWriter writer, void* userData)
{
    // A number from a script that names no listing writes nothing.
    if (!engine || !writer || static_cast<unsigned>(mode) >= sizeof(DUMP_STYLES) / sizeof(DUMP_STYLES[0]))
        return;
    WriteListing(Output{writer, userData}, context, engine, DUMP_STYLES[mode], sourceTree);
}

String BuildScriptAPIReference(Context* context, asIScriptEngine* engine, const String& sourceTree)
{
    String page;
    if (engine)
        WriteReference(page, context, engine, sourceTree);
    return page;
}

void Script::DumpAPI(DumpMode mode, const String& sourceTree)
{
    WriteScriptAPIListing(context_, scriptEngine_, mode, sourceTree, WriteToLog, nullptr);
}

}
