// UIElement: loading and saving as XML, and applying styles from a style file.
#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/XMLFile.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace Morvek
{

namespace
{

// Nesting of the load running on this thread, the styles it is applying, and why it was refused.
thread_local unsigned loadDepth = 0;
thread_local PODVector<const XMLFile*> activeStyleFiles;
thread_local PODVector<StringHash> activeStyleNames;
thread_local String loadFailure;
thread_local bool loadRefused = false;
// The element whose load is running its children's loads with no style file found up its chain.
thread_local UIElement* styleLessLoad = nullptr;

// A failure that must end the whole load: the callers up the chain give up instead of going on.
void RefuseLoad(const String& reason)
{
    if (!loadRefused)
        loadFailure = reason;
    loadRefused = true;
}

// Styles looked up during the load or save running on this thread. A layout applies the same few styles to
// many elements, and nothing edits the style files while it loads or saves, so each is looked up once.
struct FoundStyle
{
    SharedPtr<XMLFile> file;
    String name;
    XMLElement element;
    // What a save reads of the style element: its "type" and "style" attributes, and whether it has "element"
    // children.
    String type;
    String style;
    bool hasChildren = false;
};
thread_local Vector<FoundStyle> foundStyles;
thread_local unsigned styleLookupUsers = 0;
// A style looked up outside any scope, read until the next lookup.
thread_local FoundStyle unkeptStyle;

// The values an element of a layout or style file gives its attributes, read from the text and checked, with
// what else its load needs to know of the element.
struct ElementValues
{
    // The element's node, as the key of the values, and the attribute list they were read for.
    const void* node = nullptr;
    const Vector<AttributeInfo>* attributes = nullptr;
    // Attribute indices and values, in the element's order. The values past the count keep their buffers for the
    // next element read into the same record.
    PODVector<unsigned> indices;
    Vector<Variant> values;
    unsigned count = 0;
    // The same values keyed by attribute name hash: the instance defaults a style gives, shared by the elements it
    // styles. Null for layout elements.
    std::shared_ptr<VariantMap> instanceDefaults;
    // The "style" attribute.
    String style;
    // Whether it has "element" children, and animation children.
    bool hasChildren = false;
    bool hasAnimations = false;
};

// Style elements read during the scope, in the order they were first read; they stay where they are.
thread_local std::vector<std::unique_ptr<ElementValues>> readStyles;
// The values of the layout element being loaded at each level of nesting: a level's values wait while its style
// is applied one level deeper.
thread_local std::vector<std::unique_ptr<ElementValues>> readElements;

// The text of an attribute of the element; "" when it has none.
const char* AttributeOf(const XMLElement& element, const char* name)
{
    const char* text = element.GetAttributeChars(name);
    return text ? text : "";
}

// The style of that name in the file, valid until the next lookup; its element is null when there is none or the
// query cannot take the name.
const FoundStyle& LookUpStyle(XMLFile* file, const char* name)
{
    for (unsigned i = 0; i < foundStyles.Size(); ++i)
    {
        if (foundStyles[i].file == file && foundStyles[i].name == name)
            return foundStyles[i];
    }
    unkeptStyle = FoundStyle();
    if (!STYLE_XPATH_QUERY.SetVariable("typeName", String(name)))
        return unkeptStyle;
    XMLElement element = file->GetRoot().SelectSinglePrepared(STYLE_XPATH_QUERY);
    // Kept as the plain element the query found: copies of it then carry no query result.
    if (element.GetXPathNode())
        element = element.GetPlainElement();
    FoundStyle style{SharedPtr<XMLFile>(file), String(name), element, String(AttributeOf(element, "type")),
        String(AttributeOf(element, "style")), element.HasChild("element")};
    if (!styleLookupUsers)
    {
        // Not kept: nothing holds the file past the lookup.
        style.file.Reset();
        unkeptStyle = std::move(style);
        return unkeptStyle;
    }
    foundStyles.Push(std::move(style));
    return foundStyles.Back();
}

// The style of that name in the file; null when there is none or the query cannot take the name.
XMLElement FindStyle(XMLFile* file, const char* name) { return LookUpStyle(file, name).element; }

class LoadDepthScope
{
public:
    LoadDepthScope()
    {
        if (!loadDepth++)
        {
            loadFailure.Clear();
            loadRefused = false;
        }
    }
    ~LoadDepthScope() { --loadDepth; }
    LoadDepthScope(const LoadDepthScope&) = delete;
    LoadDepthScope& operator=(const LoadDepthScope&) = delete;

private:
    UIElement::StyleScope lookupScope_;
};

// Creates a child of the type for a load. Null for a type that is not an element or a child that an event handler
// took away again, and the load goes on; null and refused for a child that would lie deeper than a tree may reach,
// and the load ends.
UIElement* CreateLoadedChild(UIElement* parent, StringHash type, unsigned index, bool& refused)
{
    refused = false;
    SharedPtr<Object> object = parent->GetContext()->CreateObject(type);
    if (!object || !object->IsInstanceOf<UIElement>())
        return nullptr;
    SharedPtr<UIElement> child(static_cast<UIElement*>(object.Get()));
    object.Reset();
    if (!parent->FitsBelow(child))
    {
        // A child loaded on its own, outside any load, fails for this reason alone.
        if (!loadDepth)
        {
            loadFailure.Clear();
            loadRefused = false;
        }
        RefuseLoad(ToString("a '%s' element would lie deeper than %u levels below the top of its tree",
            child->GetTypeName().CString(), UIElement::MAX_DEPTH));
        refused = true;
        return nullptr;
    }
    if (!parent->InsertChild(index, child))
        return nullptr;
    return child->Refs() > 1 ? child.Get() : nullptr;
}

// Prepared once and kept for the rest of the run.
XPathQuery& GetRemoveAttributeQuery()
{
    static XPathQuery query("./attribute[@name=$attributeName]", "attributeName:String");
    return query;
}

XPathQuery& GetRemoveAttributeValueQuery()
{
    static XPathQuery query("./attribute[@name=$attributeName and @value=$attributeValue]",
        "attributeName:String, attributeValue:String");
    return query;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the number the text starts with when it has the plainest form (a sign, digits, and for non-integers a
// fraction and an exponent) followed by a blank or the end; null for any other text, which the C library reads. The
// library takes every such number whole, and most values of a file are such numbers.
const char* PlainNumberEnd(const char* text, bool integers)
{
    if (*text == '+' || *text == '-')
        ++text;
    const char* start = text;
    while (IsDigit(*text))
        ++text;
    if (!integers)
    {
        if (*text == '.')
        {
            ++text;
            while (IsDigit(*text))
                ++text;
        }
        if (text - start == 1 && *start == '.')
            return nullptr;
        if (text != start && (*text == 'e' || *text == 'E'))
        {
            const char* exponent = text + 1;
            if (*exponent == '+' || *exponent == '-')
                ++exponent;
            if (!IsDigit(*exponent))
                return nullptr;
            while (IsDigit(*exponent))
                ++exponent;
            text = exponent;
        }
    }
    if (text == start || (*text && !IsBlank(*text)))
        return nullptr;
    return text;
}

// Whether the text is a list of at least the given count of numbers separated by blanks, and nothing else.
bool IsNumberList(const char* text, unsigned count, bool integers)
{
    unsigned found = 0;
    for (;;)
    {
        while (IsBlank(*text))
            ++text;
        if (!*text)
            return found >= count;
        const char* end = PlainNumberEnd(text, integers);
        if (!end)
        {
            char* libraryEnd = nullptr;
            if (integers)
                strtoll(text, &libraryEnd, 10);
            else
                strtod(text, &libraryEnd);
            end = libraryEnd;
        }
        if (end == text || (*end && !IsBlank(*end)))
            return false;
        ++found;
        text = end;
    }
}

// Why the text of a value does not read as its attribute's type, or null when it does. Read anyway, such a
// value would quietly become a default in place of what the file meant. Any text is a string, and the
// resources a value names are checked by the loaders of those resources.
const char* UnreadableValue(const AttributeInfo& attr, const char* text)
{
    if (attr.enumNames_)
    {
        for (unsigned i = 0; attr.enumNames_[i]; ++i)
        {
            if (!String::Compare(text, attr.enumNames_[i], false))
                return nullptr;
        }
        return "names none of the attribute's values";
    }

    // The fewest numbers each type reads, and whether they are integers.
    struct NumberForm
    {
        VariantType type;
        unsigned count;
        bool integers;
    };
    static const NumberForm forms[] = {{VAR_INT, 1, true}, {VAR_FLOAT, 1, false}, {VAR_VECTOR2, 2, false},
        {VAR_VECTOR3, 3, false}, {VAR_VECTOR4, 4, false}, {VAR_QUATERNION, 3, false}, {VAR_COLOR, 3, false},
        {VAR_INTRECT, 4, true}, {VAR_INTVECTOR2, 2, true}, {VAR_MATRIX3, 9, false}, {VAR_MATRIX3X4, 12, false},
        {VAR_MATRIX4, 16, false}};
    if (attr.type_ == VAR_BOOL)
    {
        static const char* const words[] = {"true", "false", "yes", "no", "1", "0"};
        while (IsBlank(*text))
            ++text;
        size_t length = strlen(text);
        while (length && IsBlank(text[length - 1]))
            --length;
        for (const char* accepted : words)
        {
            if (strlen(accepted) == length && !strncasecmp(text, accepted, length))
                return nullptr;
        }
        return "is not true or false";
    }
    for (const NumberForm& form : forms)
    {
        if (form.type != attr.type_)
            continue;
        if (IsNumberList(text, form.count, form.integers))
            return nullptr;
        if (form.count == 1)
            return form.integers ? "is not an integer" : "is not a number";
        return form.integers ? "is not a list of enough integers" : "is not a list of enough numbers";
    }
    return nullptr;
}

// "a 'Text' element", with the name the element gives itself in the file.
String DescribeElement(const XMLElement& source, const String& typeName)
{
    String element = "a '" + typeName + "' element";
    for (XMLElement nameElem = source.GetChild("attribute"); nameElem; nameElem = nameElem.GetNext("attribute"))
    {
        if (nameElem.GetAttribute("name") == "Name")
        {
            element += " named '" + nameElem.GetAttribute("value") + "'";
            break;
        }
    }
    return element;
}

// Refuses the load for a value that does not read as its attribute's type, naming the element and the value.
void RefuseUnreadableValue(const XMLElement& source, const AttributeInfo& attr, const char* text, const char* reason,
    const String& typeName, bool styleElem)
{
    String element = DescribeElement(source, typeName);
    // A style's values come from the style file, which the report of the layout does not name.
    const XMLFile* file = source.GetFile();
    if (styleElem && file && !file->GetName().Empty())
        element += " styled by '" + file->GetName() + "'";
    RefuseLoad("attribute '" + attr.name_ + "' of " + element + ": '" + String(text) + "' " + reason);
}

// An attribute that the element's type does not have (or does not read from files) is skipped, and the load goes
// on; said here, with the file that names it.
void ReportUnknownAttribute(const XMLElement& source, const Vector<AttributeInfo>* attributes, const char* name,
    const String& typeName, bool styleElem)
{
    const String attributeName(name ? name : "");
    bool notInFiles = false;
    for (unsigned i = 0; attributes && i < attributes->Size() && !notInFiles; ++i)
        notInFiles = (*attributes)[i].name_ == attributeName;
    const String what = notInFiles ? " does not read its attribute '" + attributeName + "' from files"
                                   : " has no attribute '" + attributeName + "'";
    const XMLFile* file = source.GetFile();
    if (file && !file->GetName().Empty())
        ReportFailure(styleElem ? "Style file" : "Layout", file->GetName(), DescribeElement(source, typeName) + what);
    else
        ReportFailure("UI element", typeName, what.Substring(1));
}

// Refuses the load when a value of the source does not read as its attribute's type, before anything is set:
// the element then keeps every value it had.
bool CheckAttributeValues(const XMLElement& source, const Vector<AttributeInfo>* attributes, const String& typeName)
{
    if (!attributes || attributes->Empty())
        return true;
    const unsigned numAttributes = attributes->Size();
    unsigned startIndex = 0;
    for (XMLElement attrElem = source.GetChild("attribute"); attrElem; attrElem = attrElem.GetNext("attribute"))
    {
        const char* name = attrElem.GetAttributeChars("name");
        const unsigned i = Serializable::FindFileAttribute(*attributes, name, startIndex);
        if (i == M_MAX_UNSIGNED)
        {
            ReportUnknownAttribute(source, attributes, name, typeName, !activeStyleNames.Empty());
            continue;
        }
        startIndex = (i + 1) % numAttributes;
        const char* text = attrElem.GetAttributeChars("value");
        if (const char* reason = UnreadableValue((*attributes)[i], text))
        {
            RefuseUnreadableValue(source, (*attributes)[i], text, reason, typeName, !activeStyleNames.Empty());
            return false;
        }
    }
    return true;
}

// Reads the values of the element's "attribute" children that name a file attribute, in a single walk over its
// children, as Serializable::LoadXML reads them; refuses the load, before anything is set, at a value that does
// not read as its attribute's type.
bool ReadElementValues(const XMLElement& source, const Vector<AttributeInfo>& attributes, const String& typeName,
    bool styleElem, ElementValues& read)
{
    read.node = source.GetNode();
    read.attributes = &attributes;
    read.indices.Clear();
    read.count = 0;
    read.style = AttributeOf(source, "style");
    read.hasChildren = false;
    read.hasAnimations = false;
    const unsigned numAttributes = attributes.Size();
    unsigned startIndex = 0;
    for (XMLElement child = source.GetChild(""); child; child.MoveToNext())
    {
        const char* name = child.GetNameChars();
        if (strcmp(name, "attribute") != 0)
        {
            if (!strcmp(name, "element"))
                read.hasChildren = true;
            else if (!strcmp(name, "objectanimation") || !strcmp(name, "attributeanimation"))
                read.hasAnimations = true;
            continue;
        }
        const char* attributeName = AttributeOf(child, "name");
        const unsigned i =
            numAttributes ? Serializable::FindFileAttribute(attributes, attributeName, startIndex) : M_MAX_UNSIGNED;
        if (i == M_MAX_UNSIGNED)
        {
            ReportUnknownAttribute(source, &attributes, attributeName, typeName, styleElem);
            continue;
        }
        startIndex = (i + 1) % numAttributes;
        const AttributeInfo& attr = attributes[i];
        const char* text = AttributeOf(child, "value");
        if (const char* reason = UnreadableValue(attr, text))
        {
            RefuseUnreadableValue(source, attr, text, reason, typeName, styleElem);
            return false;
        }

        if (read.count == read.values.Size())
            read.values.Resize(read.count + 1);
        Variant& value = read.values[read.count];
        if (attr.enumNames_)
        {
            value.Clear();
            for (unsigned j = 0; attr.enumNames_[j]; ++j)
            {
                if (!String::Compare(text, attr.enumNames_[j], false))
                {
                    value = static_cast<int>(j);
                    break;
                }
            }
        }
        else if (attr.type_ == VAR_RESOURCEREF || attr.type_ == VAR_RESOURCEREFLIST ||
            attr.type_ == VAR_VARIANTVECTOR || attr.type_ == VAR_VARIANTMAP)
            value = child.GetVariantValue(attr.type_);
        else
            value.FromString(attr.type_, text);
        if (value.IsEmpty())
            continue;
        read.indices.Push(i);
        ++read.count;
    }
    return true;
}

// The values of an element about to load: those of a style element are read once per scope and kept, those of a
// layout element into the record of its level. Null when the load was refused.
const ElementValues* ReadValues(const XMLElement& source, const Vector<AttributeInfo>& attributes,
    const String& typeName)
{
    if (!activeStyleNames.Empty())
    {
        for (const std::unique_ptr<ElementValues>& read : readStyles)
        {
            if (read->node == source.GetNode() && read->attributes == &attributes)
                return read.get();
        }
        std::unique_ptr<ElementValues> read = std::make_unique<ElementValues>();
        if (!ReadElementValues(source, attributes, typeName, true, *read))
            return nullptr;
        read->instanceDefaults = std::make_shared<VariantMap>();
        for (unsigned k = 0; k < read->count; ++k)
            (*read->instanceDefaults)[StringHash(attributes[read->indices[k]].name_)] = read->values[k];
        readStyles.push_back(std::move(read));
        return readStyles.back().get();
    }

    while (readElements.size() < loadDepth)
        readElements.push_back(std::make_unique<ElementValues>());
    ElementValues& read = *readElements[loadDepth - 1];
    return ReadElementValues(source, attributes, typeName, false, read) ? &read : nullptr;
}

// Removes the attribute child that the bound query selects; true when there is none.
bool RemoveSelected(XMLElement& parent, const XPathQuery& query)
{
    XMLElement removeElem = parent.SelectSinglePrepared(query);
    return !removeElem || parent.RemoveChild(removeElem);
}

}

// Loading and saving

bool UIElement::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    return LoadXML(source, nullptr, setInstanceDefault);
}

const String& UIElement::GetLoadFailure() { return loadFailure; }

namespace
{

// Whether the context creates user-interface elements of the type. Asked before creating one, so that a
// name that is no element type is told with its layout rather than by the factories.
bool IsElementType(const Context* context, StringHash type)
{
    const auto& factories = context->GetObjectFactories();
    auto factory = factories.Find(type);
    return factory != factories.End() && factory->second_->GetTypeInfo() &&
        factory->second_->GetTypeInfo()->IsTypeOf(UIElement::GetTypeInfoStatic());
}

// An element of a layout whose type is no element type is skipped, and the layout loads on; said here, with the
// file that names it.
void ReportUnknownElementType(const XMLElement& element, const char* typeName)
{
    const XMLFile* file = element.GetFile();
    ReportFailure("Layout", file ? file->GetName() : String::EMPTY,
        "'" + String(typeName) + "' is not a user-interface element type");
}

}

bool UIElement::LoadXML(const XMLElement& source, XMLFile* styleFile, bool setInstanceDefault)
{
    // An element that an XPath query found loads as the plain node it stands for.
    if (source.GetXPathNode())
    {
        if (const XMLElement plain = source.GetPlainElement())
            return LoadXML(plain, styleFile, setInstanceDefault);
    }
    if (loadDepth >= MAX_LOAD_DEPTH)
    {
        RefuseLoad(ToString("elements and styles nest deeper than %u levels", MAX_LOAD_DEPTH));
        return false;
    }
    LoadDepthScope depthScope;
    // Elements of a file are read in one walk over their children, with the values of a style read once for all
    // the elements it styles. An object's own attribute list may grow while its values are set: such objects, and
    // elements that are not plain nodes of a file, take the general path.
    const Vector<AttributeInfo>* attributes = GetAttributes();
    const ElementValues* read = nullptr;
    String ownStyle;
    if (source.GetNode() && source.GetFile() && attributes && attributes == context_->GetAttributes(GetType()))
    {
        read = ReadValues(source, *attributes, GetTypeName());
        if (!read)
            return false;
    }
    else
    {
        if (!CheckAttributeValues(source, attributes, GetTypeName()))
            return false;
        ownStyle = source.GetAttribute("style");
    }

    const String& styleName = read ? read->style : ownStyle;
    if (styleFile)
        SetStyle(styleName.Empty() ? GetTypeName() : styleName, styleFile);
    else if (!styleName.Empty() && styleName != appliedStyle_)
    {
        // A style that names another style inherits it; the comparison stops a style naming itself.
        if (XMLFile* defaultStyle = GetDefaultStyle())
        {
            const String appliedStyle(appliedStyle_);
            SetStyle(styleName, defaultStyle);
            appliedStyle_ = appliedStyle;
        }
    }
    if (loadRefused)
        return false;

    DisableLayoutUpdate();
    bool loaded;
    if (read)
    {
        for (unsigned k = 0; k < read->count; ++k)
        {
            const AttributeInfo& attr = (*attributes)[read->indices[k]];
            OnSetAttribute(attr, read->values[k]);
            if (setInstanceDefault && !read->instanceDefaults)
                SetInstanceDefault(attr.name_, read->values[k]);
        }
        if (setInstanceDefault)
            SetInstanceDefaults(read->instanceDefaults);
        loaded = LoadAnimationsXML(read->hasAnimations ? source : XMLElement::EMPTY);
    }
    else
        loaded = Animatable::LoadXML(source, setInstanceDefault);
    if (!loaded)
    {
        RefuseLoad("the attributes of a '" + GetTypeName() + "' element could not be read");
        EnableLayoutUpdate();
        return false;
    }

    // An element read in one walk that has no children skips the search for them.
    if (read && !read->hasChildren)
    {
        ApplyAttributes();
        EnableLayoutUpdate();
        UpdateLayout();
        return true;
    }

    unsigned nextInternalChild = 0;
    for (XMLElement childElem = source.GetChild("element"); childElem; childElem = childElem.GetNext("element"))
    {
        const char* internalText = childElem.GetAttributeChars("internal");
        const bool internalElem = internalText && ToBool(internalText);
        const char* typeName = childElem.GetAttributeChars("type");
        const StringHash type(typeName && *typeName ? typeName : "UIElement");
        const unsigned index = childElem.HasAttribute("index") ? childElem.GetUInt("index") : M_MAX_UNSIGNED;

        UIElement* child = nullptr;
        if (internalElem)
        {
            // Internal children are matched in order among the existing ones, never created.
            for (unsigned i = nextInternalChild; i < children_.Size(); ++i)
            {
                if (children_[i]->IsInternal() && children_[i]->GetType() == type)
                {
                    child = children_[i];
                    nextInternalChild = i + 1;
                    break;
                }
            }
        }
        else if (!IsElementType(context_, type))
            ReportUnknownElementType(childElem, typeName && *typeName ? typeName : "UIElement");
        else
        {
            bool refused;
            child = CreateLoadedChild(this, type, index, refused);
            if (refused)
            {
                EnableLayoutUpdate();
                return false;
            }
        }
        if (!child)
            continue;

        if (!styleFile)
        {
            // A parent being loaded that found no style file up its chain spares this element the walk: a
            // deep layout then loads in time linear in its depth.
            styleFile = defaultStyle_                 ? defaultStyle_.Get()
                : parent_ && parent_ == styleLessLoad ? nullptr
                                                      : GetDefaultStyle();
        }
        UIElement* const outerStyleLess = styleLessLoad;
        styleLessLoad = styleFile ? nullptr : this;
        const bool loaded = child->LoadXML(childElem, styleFile, setInstanceDefault);
        styleLessLoad = outerStyleLess;
        if (!loaded)
        {
            EnableLayoutUpdate();
            return false;
        }
    }

    ApplyAttributes();
    EnableLayoutUpdate();
    UpdateLayout();
    return true;
}

bool UIElement::LoadXML(Deserializer& source)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
        return false;
    return LoadXML(xml->GetRoot(), nullptr, false);
}

bool UIElement::SaveXML(Serializer& dest, const String& indentation) const
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement rootElem = xml->CreateRoot("element");
    return SaveXML(rootElem) && xml->Save(dest, indentation);
}

bool UIElement::LoadChildXML(const XMLElement& childElem, XMLFile* styleFile, bool setInstanceDefault)
{
    if (childElem.GetBool("internal"))
        return false;
    String typeName = childElem.GetAttribute("type");
    if (typeName.Empty())
        typeName = "UIElement";
    const unsigned index = childElem.HasAttribute("index") ? childElem.GetUInt("index") : M_MAX_UNSIGNED;
    const StringHash type(typeName);
    if (!IsElementType(context_, type))
    {
        ReportUnknownElementType(childElem, typeName.CString());
        return true;
    }
    bool refused;
    UIElement* child = CreateLoadedChild(this, type, index, refused);
    if (!child)
        return !refused;
    if (!styleFile)
        styleFile = GetDefaultStyle();
    return child->LoadXML(childElem, styleFile, setInstanceDefault);
}

bool UIElement::SaveXML(XMLElement& dest) const
{
    StyleScope lookupScope;
    const String& typeName = GetTypeName();
    const char* const type = typeName != "UIElement" ? typeName.CString() : "";
    const char* style = "";
    if (!appliedStyle_.Empty() && appliedStyle_ != "UIElement")
        style = appliedStyle_.CString();
    else if (internal_)
        style = "none";
    // The filter of style attributes reads back the "type" and "style" this writes. When the element gives neither
    // before, their texts are known here, and the "style" that the filter would leave is written in the first place
    // instead of being written, read back and removed.
    // Only a plain node has a node of its own: an XPath result's is in its result.
    const bool decided = dest.GetNode() && !dest.HasAttribute("type") && !dest.HasAttribute("style") && dest.GetFile();
    const FoundStyle* styleRecord = nullptr;
    XMLFile* styleFile = decided && *style && strcmp(style, "none") != 0 ? GetDefaultStyle() : nullptr;
    if (styleFile)
    {
        const FoundStyle& found = LookUpStyle(styleFile, style);
        if (found.element)
            styleRecord = &found;
    }
    // The style left after the style's own name is considered, and the one left after the type is.
    const char* namedStyle = style;
    const char* savedStyle = style;
    XMLElement styleElem;
    bool styleHasChildren = false;
    if (styleRecord)
    {
        // A style that names itself says nothing about which style to apply: dropping the name would lose it.
        if (!styleRecord->style.Empty() && styleRecord->style == style && styleRecord->style != styleRecord->type)
            namedStyle = "";
        savedStyle = namedStyle;
        if (*namedStyle && !strcmp(namedStyle, type))
            savedStyle = internal_ ? "none" : "";
        styleHasChildren = styleRecord->hasChildren;
        if (styleHasChildren)
            styleElem = styleRecord->element;
    }

    if (*type && !dest.SetAttribute("type", type))
        return false;
    if (internal_ && !dest.SetBool("internal", true))
        return false;
    if (*savedStyle && !dest.SetAttribute("style", savedStyle))
        return false;

    // A save that fails leaves the element's "style" as it was when writing it and filtering it afterwards failed
    // at the same point. It is the last attribute written: put back, it takes the same place.
    const auto failWithStyle = [&dest, savedStyle](const char* text) {
        if (strcmp(savedStyle, text) != 0)
        {
            if (*text)
                dest.SetAttribute("style", text);
            else
                dest.RemoveAttribute("style");
        }
        return false;
    };
    if (!Animatable::SaveXML(dest))
        return failWithStyle(style);

    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        if (child->IsTemporary())
            continue;
        XMLElement childElem = dest.CreateChild("element");
        if (!child->SaveXML(childElem))
            return failWithStyle(style);
    }
    if (!decided)
        return FilterAttributes(dest);
    if (styleHasChildren && !FilterUIStyleChildren(dest, styleElem))
        return failWithStyle(namedStyle);
    return FilterImplicitAttributes(dest);
}

void UIElement::ApplyAttributes()
{
    colorGradient_ = false;
    for (unsigned i = 1; i < MAX_UIELEMENT_CORNERS; ++i)
    {
        if (colors_[i] != colors_[C_TOPLEFT])
            colorGradient_ = true;
    }
    derivedColorDirty_ = true;
}

bool UIElement::FilterAttributes(XMLElement& dest) const
{
    XMLFile* styleFile = GetDefaultStyle();
    if (styleFile)
    {
        const char* style = AttributeOf(dest, "style");
        if (*style && strcmp(style, "none") != 0)
        {
            XMLElement styleElem = FindStyle(styleFile, style);
            if (styleElem && !FilterUIStyleAttributes(dest, styleElem))
                return false;
        }
    }
    return FilterImplicitAttributes(dest);
}

bool UIElement::FilterUIStyleAttributes(XMLElement& dest, const XMLElement& styleElem) const
{
    const char* style = AttributeOf(dest, "style");
    const char* styleOfStyle = AttributeOf(styleElem, "style");
    // A style that names itself says nothing about which style to apply: dropping the name would lose it.
    if (*styleOfStyle && !strcmp(styleOfStyle, style) && strcmp(styleOfStyle, AttributeOf(styleElem, "type")) != 0 &&
        !dest.RemoveAttribute("style"))
        return false;

    if (!FilterUIStyleChildren(dest, styleElem))
        return false;

    const char* remaining = AttributeOf(dest, "style");
    if (*remaining && !strcmp(remaining, AttributeOf(dest, "type")))
    {
        if (internal_)
            return dest.SetAttribute("style", "none");
        return dest.RemoveAttribute("style");
    }
    return true;
}

bool UIElement::FilterUIStyleChildren(XMLElement& dest, const XMLElement& styleElem) const
{
    XMLElement childDest = dest.GetChild("element");
    XMLElement childStyle = styleElem.GetChild("element");
    for (unsigned i = 0; childDest && childStyle; ++i)
    {
        if (!ToBool(AttributeOf(childStyle, "internal")))
            return false;
        // The saved children follow the element's own children, temporary ones left out.
        UIElement* child = nullptr;
        for (unsigned j = 0, saved = 0; j < children_.Size(); ++j)
        {
            if (children_[j]->IsTemporary())
                continue;
            if (saved++ == i)
            {
                child = children_[j];
                break;
            }
        }
        if (child && !child->FilterUIStyleAttributes(childDest, childStyle))
            return false;
        childDest = childDest.GetNext("element");
        childStyle = childStyle.GetNext("element");
    }
    return true;
}

bool UIElement::FilterImplicitAttributes(XMLElement& dest) const
{
    if (layoutMode_ != LM_FREE && !IsFixedWidth() && !IsFixedHeight() && !RemoveChildXML(dest, "Min Size"))
        return false;
    if (parent_ && parent_->layoutMode_ != LM_FREE)
    {
        if (!RemoveChildXML(dest, "Position") || !RemoveChildXML(dest, "Size"))
            return false;
    }
    return true;
}

bool UIElement::RemoveChildXML(XMLElement& parent, const String& name) const
{
    XPathQuery& query = GetRemoveAttributeQuery();
    if (!query.SetVariable("attributeName", name))
        return false;
    return RemoveSelected(parent, query);
}

bool UIElement::RemoveChildXML(XMLElement& parent, const String& name, const String& value) const
{
    XPathQuery& query = GetRemoveAttributeValueQuery();
    if (!query.SetVariable("attributeName", name) || !query.SetVariable("attributeValue", value))
        return false;
    return RemoveSelected(parent, query);
}

// Styles

XMLFile* UIElement::GetDefaultStyle(bool recursiveUp) const
{
    if (!recursiveUp)
        return defaultStyle_;
    for (const UIElement* element = this; element; element = element->parent_)
    {
        if (element->defaultStyle_)
            return element->defaultStyle_;
    }
    return nullptr;
}

void UIElement::SetDefaultStyle(XMLFile* style) { defaultStyle_ = style; }

const String& UIElement::GetAppliedStyle() const
{
    return appliedStyle_ == GetTypeName() ? String::EMPTY : appliedStyle_;
}

bool UIElement::SetStyle(const String& styleName, XMLFile* file)
{
    appliedStyle_ = styleName.Empty() ? GetTypeName() : styleName;
    if (styleName == "none")
        return true;

    if (file)
        defaultStyle_ = file;
    else
    {
        // Without a style file the name waits: inserting the element under a styled parent applies it.
        file = GetDefaultStyle();
        if (!file)
            return false;
    }

    XMLElement styleElem = FindStyle(file, appliedStyle_.CString());
    if (!styleElem)
    {
        ReportMissingStyle(file);
        return false;
    }
    return SetStyle(styleElem);
}

void UIElement::ReportMissingStyle(const XMLFile* file) const
{
    // A type without a style of its own is normal: only a style asked for by another name is a mistake.
    if (appliedStyle_ == GetTypeName())
        return;
    if (file->GetName().Empty())
        ReportFailure("Style", appliedStyle_, "the element's style file has no style of that name");
    else
        ReportFailure("Style", appliedStyle_, "the style file '" + file->GetName() + "' has no style of that name");
}

bool UIElement::SetStyle(const XMLElement& element)
{
    const char* type = element.GetAttributeChars("type");
    appliedStyle_ = type ? type : "";
    // A style that, through the styles it names or the children it gives, comes back to itself would
    // apply itself without end.
    const XMLFile* file = element.GetFile();
    const StringHash name(appliedStyle_);
    for (unsigned i = 0; i < activeStyleNames.Size(); ++i)
    {
        if (activeStyleNames[i] == name && activeStyleFiles[i] == file)
        {
            RefuseLoad("style '" + appliedStyle_ + "' is applied again while it is being applied");
            return false;
        }
    }
    activeStyleFiles.Push(file);
    activeStyleNames.Push(name);
    const bool success = LoadXML(element, nullptr, true);
    activeStyleFiles.Pop();
    activeStyleNames.Pop();
    return success;
}

bool UIElement::SetStyleAuto(XMLFile* file) { return SetStyle(String::EMPTY, file); }

UIElement::StyleScope::StyleScope() { ++styleLookupUsers; }

UIElement::StyleScope::~StyleScope()
{
    if (!--styleLookupUsers)
    {
        foundStyles.Clear();
        readStyles.clear();
    }
}

}
