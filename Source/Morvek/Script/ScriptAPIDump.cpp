// The script API listing: documentation pages or a code-completion header, written through the log.
#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Script/Script.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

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
    bool read_ = false;
    bool write_ = false;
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

bool ComparePropertyEntries(const PropertyEntry& lhs, const PropertyEntry& rhs) { return lhs.name_ < rhs.name_; }

bool CompareHeaderFiles(const HeaderFile& lhs, const HeaderFile& rhs) { return lhs.sectionName_ < rhs.sectionName_; }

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

void Write(const String& text) { Log::WriteRaw(text); }

bool IsAlphaNumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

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
                type += "[]";
            type.Replace("&", "");
            entry->type_ = type;
        }
    }
    if (functionName.Contains("set_"))
    {
        entry->write_ = true;
        if (entry->type_.Empty())
        {
            unsigned start = declaration.Find(',');
            if (start == NPOS)
                start = declaration.Find('(');
            if (start != NPOS)
            {
                const unsigned end = declaration.Find(')', start);
                String type = declaration.Substring(start + 1, end != NPOS ? end - start - 1 : NPOS);
                type.Replace("const ", "");
                type.Replace("&in", "");
                type.Replace("&", "");
                entry->type_ = type.Trimmed();
            }
        }
    }
}

/// The declaration as listed: without namespace and parameter names, tabs written as "\t".
String ListedDeclaration(asIScriptFunction* function)
{
    String declaration(function->GetDeclaration(true, false, false));
    declaration.Replace("\t", "\\t");
    return declaration;
}

/// The events of the engine's event headers under path, one heading per header.
void WriteEventList(Context* context, const String& path)
{
    // The subsystem when there is one (it may restrict access); else a scanner of our own.
    SharedPtr<FileSystem> fileSystem(context->GetSubsystem<FileSystem>());
    if (!fileSystem)
        fileSystem = new FileSystem(context);
    Vector<String> fileNames;
    fileSystem->ScanDir(fileNames, path, "*.h", SCAN_FILES, true);

    Vector<HeaderFile> headers;
    for (const String& fileName : fileNames)
    {
        String sectionName = GetFileNameAndExtension(fileName);
        sectionName.Replace("Events2D", "2DEvents");
        if (sectionName.EndsWith("Events.h"))
            headers.Push(HeaderFile{fileName, sectionName});
    }
    if (headers.Empty())
        return;

    Write("\n\\page EventList Event list\n");
    Sort(headers.Begin(), headers.End(), CompareHeaderFiles);
    for (const HeaderFile& header : headers)
    {
        File file(context, path + header.fileName_);
        if (!file.IsOpen())
            continue;

        String section = header.sectionName_.Substring(0, header.sectionName_.Find("Events.h"));
        const unsigned slash = section.Find('/');
        if (slash != NPOS)
            section = section.Substring(slash + 1);
        Write("\n## %" + section + " events\n");

        while (!file.IsEof())
        {
            const String line = file.ReadLine();
            // The engine declares events with its prefixed macro; plain declarations read the same way.
            if (line.StartsWith("EVENT") || line.StartsWith("MORVEK_EVENT"))
            {
                const Vector<String> parts = line.Split(',');
                if (parts.Size() == 2 && !parts[1].Empty())
                    Write("\n### " + parts[1].Substring(0, parts[1].Length() - 1).Trimmed() + "\n");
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
                        Write("- %" + paramName + " : " + paramType + "\n");
                }
            }
        }
    }
    Write("\n");
}

/// The editable attributes of every type that registered attributes.
void WriteAttributeList(Context* context)
{
    Write("\n\\page AttributeList Attribute list\n");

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

        Write("\n### " + type.name_ + "\n");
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
            Write("- " + String::Joined(words, " ") + " : " + typeName + "\n");
        }
    }
    Write("\n");
}

/// The documentation pages before the classes: event and attribute lists, contents and the class list.
void BeginDoxygen(Context* context, const String& sourceTree, const Vector<NamedIndex>& types)
{
    Write("namespace Morvek\n{\n\n/**\n");
    String path = sourceTree;
    if (!path.Empty())
        path = AddTrailingSlash(path) + "Source/Morvek/";
    WriteEventList(context, path);
    WriteAttributeList(context);
    Write("\n\\page ScriptAPI Scripting API\n\n");

    Write("\\section ScriptAPI_TableOfContents Table of contents\n");
    static const char* const sections[][2] = {{"ScriptAPI_ClassList", "Class list"}, {"ScriptAPI_Classes", "Classes"},
        {"ScriptAPI_Enums", "Enumerations"}, {"ScriptAPI_GlobalFunctions", "Global functions"},
        {"ScriptAPI_GlobalProperties", "Global properties"}, {"ScriptAPI_GlobalConstants", "Global constants"}};
    for (const auto& section : sections)
        Write(String("\\ref ") + section[0] + " \"" + section[1] + "\"<br>\n");
    Write("\n");
    Write("\\section ScriptAPI_ClassList Class list\n\n");
    for (const NamedIndex& type : types)
        Write("<a href=\"#Class_" + type.name_ + "\"><b>" + type.name_ + "</b></a>\n");
    Write("\n\\section ScriptAPI_Classes Classes\n");
}

void BeginHeader(Context* /*context*/, const String& /*sourceTree*/, const Vector<NamedIndex>& /*types*/)
{
    Write("// Script API header intended to be 'force included' in IDE for AngelScript content assist / code "
          "completion\n\n#define int8 signed char\n#define int16 signed short\n#define int64 long\n"
          "#define uint8 unsigned char\n#define uint16 unsigned short\n#define uint64 unsigned long\n"
          "#define null 0\n");
    Write("\n// Classes\n");
}

String DoxygenClass(const String& name) { return "<a name=\"Class_" + name + "\"></a>\n" + "\n### " + name + "\n"; }

String HeaderClass(const String& name)
{
    return (name == "Array" ? "\ntemplate <class T> class " : "\nclass ") + name + "\n{\n";
}

/// What sets the two listings apart; both walk the script engine the same way.
struct DumpStyle
{
    void (*begin_)(Context* context, const String& sourceTree, const Vector<NamedIndex>& types);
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

void WriteApiRow(const DumpStyle& style, const String& text, bool removeReferences, const char* separator)
{
    String row = text;
    row.Replace("&in", "&");
    row.Replace("&out", "&");
    if (removeReferences)
        row.Replace("&", "");
    Write(style.row_(row, separator));
}

void WritePropertyRows(const DumpStyle& style, const Vector<PropertyEntry>& entries, bool removeReferences)
{
    for (const PropertyEntry& entry : entries)
    {
        const char* remark = !entry.write_ ? "readonly" : (!entry.read_ ? "writeonly" : nullptr);
        const String row = entry.type_ + " " + entry.name_;
        WriteApiRow(style, remark ? WithRemark(style, row, remark) : row, removeReferences, ";");
    }
}

}

void Script::DumpAPI(DumpMode mode, const String& sourceTree)
{
    // A number from a script that names no listing writes nothing.
    if (!scriptEngine_ || static_cast<unsigned>(mode) >= sizeof(DUMP_STYLES) / sizeof(DUMP_STYLES[0]))
        return;
    const DumpStyle& style = DUMP_STYLES[mode];
    asIScriptEngine* engine = scriptEngine_;

    Vector<NamedIndex> types;
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        types.Push(NamedIndex{engine->GetObjectTypeByIndex(i)->GetName(), i});
    Sort(types.Begin(), types.End());

    style.begin_(context_, sourceTree, types);

    static const String deprecationMarker = "const String&in = \"deprecated:";
    for (const NamedIndex& type : types)
    {
        asITypeInfo* typeInfo = engine->GetObjectTypeByIndex(type.index_);
        Write(style.classBegin_(type.name_));

        Vector<String> methodDeclarations;
        Vector<PropertyEntry> properties;
        for (asUINT j = 0; j < typeInfo->GetMethodCount(); ++j)
        {
            asIScriptFunction* method = typeInfo->GetMethodByIndex(j);
            const String methodName(method->GetName());
            String declaration = ListedDeclaration(method);
            if (methodName.Contains("get_") || methodName.Contains("set_"))
                ExtractPropertyInfo(methodName, declaration, properties);
            else if (!declaration.Contains("::op"))
            {
                declaration.Replace(type.name_ + "::", "");
                const unsigned marker = declaration.FindLast(deprecationMarker);
                if (marker != NPOS)
                {
                    const unsigned end = declaration.Find(')', marker);
                    declaration.Erase(marker, end != NPOS ? end - marker : declaration.Length() - marker);
                    const unsigned comma = declaration.Find(", ", marker >= 2 ? marker - 2 : 0);
                    if (comma != NPOS)
                        declaration.Erase(comma, 2);
                    declaration = WithRemark(style, declaration, "deprecated");
                }
                methodDeclarations.Push(declaration);
            }
        }
        for (asUINT j = 0; j < typeInfo->GetPropertyCount(); ++j)
        {
            const char* name = nullptr;
            int typeId = 0;
            typeInfo->GetProperty(j, &name, &typeId);
            PropertyEntry entry;
            entry.name_ = name;
            entry.type_ = engine->GetTypeDeclaration(typeId);
            entry.read_ = entry.write_ = true;
            properties.Push(entry);
        }

        Sort(methodDeclarations.Begin(), methodDeclarations.End(), CompareDeclarations);
        Sort(properties.Begin(), properties.End(), ComparePropertyEntries);

        if (!methodDeclarations.Empty())
        {
            Write(style.methodsHeading_);
            for (const String& declaration : methodDeclarations)
                WriteApiRow(style, declaration, false, ";");
        }
        if (!properties.Empty())
        {
            Write(style.propertiesHeading_);
            WritePropertyRows(style, properties, false);
        }
        Write(style.classEnd_);
    }

    Vector<String> functionDeclarations;
    Vector<PropertyEntry> globalProperties;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
        const String functionName(function->GetName());
        const String declaration = ListedDeclaration(function);
        if (functionName.Contains("set_") || functionName.Contains("get_"))
            ExtractPropertyInfo(functionName, declaration, globalProperties);
        else
            functionDeclarations.Push(declaration);
    }
    Sort(functionDeclarations.Begin(), functionDeclarations.End(), CompareDeclarations);
    Sort(globalProperties.Begin(), globalProperties.End(), ComparePropertyEntries);

    Write(style.enumsHeading_);
    Vector<NamedIndex> enums;
    for (asUINT i = 0; i < engine->GetEnumCount(); ++i)
        enums.Push(NamedIndex{engine->GetEnumByIndex(i)->GetName(), i});
    Sort(enums.Begin(), enums.End());
    for (const NamedIndex& enumType : enums)
    {
        asITypeInfo* enumInfo = engine->GetEnumByIndex(enumType.index_);
        Write(style.enumBegin_[0] + enumType.name_ + style.enumBegin_[1]);
        for (asUINT j = 0; j < enumInfo->GetEnumValueCount(); ++j)
        {
            int value = 0;
            WriteApiRow(style, enumInfo->GetEnumValueByIndex(j, &value), false, ",");
        }
        Write(style.enumEnd_);
    }

    Write(style.functionsHeading_);
    for (const String& declaration : functionDeclarations)
        WriteApiRow(style, declaration, false, ";");

    Write(style.globalPropertiesHeading_);
    WritePropertyRows(style, globalProperties, true);

    Write(style.constantsHeading_);
    Vector<String> constants;
    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        int typeId = 0;
        engine->GetGlobalPropertyByIndex(i, &name, nullptr, &typeId);
        constants.Push(String(engine->GetTypeDeclaration(typeId)) + " " + name);
    }
    Sort(constants.Begin(), constants.End(), CompareDeclarations);
    for (const String& constant : constants)
        WriteApiRow(style, constant, true, ";");

    Write(style.end_);
}

}
