/*
 * Wraps one node of an XMLFile's pugixml document as a copyable handle. The handle holds either a
 * plain node pointer or an XPath result node. A result node is either a private heap copy, for
 * single selections, or a pointer into a node set shared through xpathResultSet_. The
 * constructors, copy, assignment, destructor and MoveToNext all keep one rule: xpathNode_ is
 * deleted only when xpathResultSet_ is null. Nearly every accessor first checks IsUsable (a node
 * and an unexpired file), then works on EffectiveNode, with attribute results handled on their own
 * path. Typed and Variant values travel as attribute text, and variant vectors and maps travel as
 * "variant" child elements.
 */
#include <Morvek/Resources/XMLElement.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Resources/XPathQuery.h>
#include <Morvek/Resources/XPathResultSet.h>

#include <pugixml.hpp>

#include <exception>

namespace Morvek
{

const XMLElement XMLElement::EMPTY;

XMLElement::XMLElement() : node_(nullptr), xpathNode_(nullptr), xpathResultIndex_(0) {}

XMLElement::XMLElement(XMLFile* file, pugi::xml_node_struct* node) :
    file_(file),
    node_(node),
    xpathNode_(nullptr),
    xpathResultIndex_(0)
{
}

// xpathResultSet_ is declared before xpathNode_, so it is already set when this initializer reads
// it. With a set, the node pointer is borrowed from the set's storage. Without one, the node is
// copied to the heap, so a result living on the caller's stack outlives the call.
XMLElement::XMLElement(XMLFile* file, const XPathResultSet* resultSet, const pugi::xpath_node* xpathNode,
    unsigned xpathResultIndex) :
    file_(file),
    node_(nullptr),
    xpathResultSet_(resultSet ? resultSet->GetSharedXPathNodeSet() : nullptr),
    xpathNode_(xpathResultSet_ ? xpathNode : (xpathNode ? new pugi::xpath_node(*xpathNode) : nullptr)),
    xpathResultIndex_(xpathResultIndex)
{
}

// An index past the end yields the null element, with file_ left empty too. For example, index 2
// in a set of size 2 gives null.
XMLElement::XMLElement(XMLFile* file, std::shared_ptr<pugi::xpath_node_set> resultSet, unsigned xpathResultIndex) :
    node_(nullptr),
    xpathNode_(nullptr),
    xpathResultIndex_(0)
{
    // Past the end: the null element.
    if (!resultSet || xpathResultIndex >= resultSet->size())
        return;
    file_ = file;
    xpathResultSet_ = std::move(resultSet);
    // The pointer stays valid because this element holds a share of the set.
    xpathNode_ = &(*xpathResultSet_)[xpathResultIndex];
    xpathResultIndex_ = xpathResultIndex;
}

// A private node is copied again, so each element deletes only its own copy.
XMLElement::XMLElement(const XMLElement& rhs) :
    file_(rhs.file_),
    node_(rhs.node_),
    xpathResultSet_(rhs.xpathResultSet_),
    xpathNode_(
        rhs.xpathResultSet_ ? rhs.xpathNode_ : (rhs.xpathNode_ ? new pugi::xpath_node(*rhs.xpathNode_) : nullptr)),
    xpathResultIndex_(rhs.xpathResultIndex_)
{
}

XMLElement::~XMLElement()
{
    // Only a private copy is owned; a node of a result set belongs to the set.
    if (!xpathResultSet_)
        delete xpathNode_;
}

XMLElement& XMLElement::operator=(const XMLElement& rhs)
{
    if (this == &rhs)
        return *this;
    // The new node is built before the old one is released, so a failed allocation leaves this
    // element unchanged.
    const pugi::xpath_node* newNode =
        rhs.xpathResultSet_ ? rhs.xpathNode_ : (rhs.xpathNode_ ? new pugi::xpath_node(*rhs.xpathNode_) : nullptr);
    if (!xpathResultSet_)
        delete xpathNode_;
    file_ = rhs.file_;
    node_ = rhs.node_;
    xpathResultSet_ = rhs.xpathResultSet_;
    xpathNode_ = newNode;
    xpathResultIndex_ = rhs.xpathResultIndex_;
    return *this;
}

// Inline: every accessor starts with them, and the children of a file are walked through the accessors.
inline pugi::xml_node XMLElement::EffectiveNode() const
{
    // For an attribute result, node() is an empty pugixml node. Node operations on it are then
    // no-ops and return empty or false.
    return xpathNode_ ? xpathNode_->node() : pugi::xml_node(node_);
}

inline bool XMLElement::IsAttributeResult() const { return xpathNode_ && xpathNode_->attribute(); }

XMLElement XMLElement::CreateChild(const String& name) { return CreateChild(name.CString()); }

XMLElement XMLElement::CreateChild(const char* name)
{
    if (!IsUsable())
        return XMLElement();
    // A node that cannot hold children gives an empty node: an element of the file with no node.
    pugi::xml_node child = EffectiveNode().append_child(name);
    return XMLElement(file_.Get(), child.internal_object());
}

bool XMLElement::RemoveChild(const XMLElement& element)
{
    if (!IsUsable() || !element.IsUsable())
        return false;
    // pugixml returns false when the given node is not a direct child of this one.
    return EffectiveNode().remove_child(element.EffectiveNode());
}

bool XMLElement::RemoveChild(const String& name) { return RemoveChild(name.CString()); }

bool XMLElement::RemoveChild(const char* name)
{
    if (!IsUsable())
        return false;
    return EffectiveNode().remove_child(name);
}

bool XMLElement::RemoveChildren(const String& name) { return RemoveChildren(name.CString()); }

bool XMLElement::RemoveChildren(const char* name)
{
    if (!IsUsable())
        return false;
    pugi::xml_node node = EffectiveNode();
    if (!name || !*name)
    {
        // Removing from the last child until none remain clears nodes of every kind, including
        // text and comments.
        while (pugi::xml_node child = node.last_child())
            node.remove_child(child);
    }
    else
    {
        // One pass over the children rather than a search from the start per removal.
        pugi::xml_node child = node.child(name);
        while (child)
        {
            // The next sibling is fetched before removal, because removal destroys the child and
            // its sibling links.
            pugi::xml_node next = child.next_sibling(name);
            node.remove_child(child);
            child = next;
        }
    }
    return true;
}

bool XMLElement::HasChild(const String& name) const { return HasChild(name.CString()); }

bool XMLElement::HasChild(const char* name) const
{
    if (!IsUsable())
        return false;
    return !EffectiveNode().child(name).empty();
}

XMLElement XMLElement::GetChild(const String& name) const { return GetChild(name.CString()); }

XMLElement XMLElement::GetChild(const char* name) const
{
    if (!IsUsable())
        return XMLElement();
    const pugi::xml_node node = EffectiveNode();
    // With an empty name, the first child can be a text or comment node, not only an element.
    const pugi::xml_node child = (!name || !*name) ? node.first_child() : node.child(name);
    return XMLElement(file_.Get(), child.internal_object());
}

XMLElement XMLElement::GetNext(const String& name) const { return GetNext(name.CString()); }

XMLElement XMLElement::GetNext(const char* name) const
{
    if (!IsUsable())
        return XMLElement();
    const pugi::xml_node node = EffectiveNode();
    const pugi::xml_node next = (!name || !*name) ? node.next_sibling() : node.next_sibling(name);
    return XMLElement(file_.Get(), next.internal_object());
}

XMLElement XMLElement::GetParent() const
{
    if (!IsUsable())
        return XMLElement();
    // The root element's parent is the document node. The document node has no parent, so its
    // GetParent is null.
    return XMLElement(file_.Get(), EffectiveNode().parent().internal_object());
}

bool XMLElement::MoveToNext(const char* name)
{
    if (!IsUsable())
    {
        *this = XMLElement();
        return false;
    }
    const pugi::xml_node node = EffectiveNode();
    const pugi::xml_node next = (!name || !*name) ? node.next_sibling() : node.next_sibling(name);
    // Any XPath state is dropped (a private copy is freed), so the element becomes a plain node.
    // On an attribute result, EffectiveNode is empty, so the move fails. file_ is kept either way.
    if (xpathNode_)
    {
        if (!xpathResultSet_)
            delete xpathNode_;
        xpathResultSet_.reset();
        xpathNode_ = nullptr;
        xpathResultIndex_ = 0;
    }
    node_ = next.internal_object();
    return node_ != nullptr;
}

XMLElement XMLElement::GetPlainElement() const
{
    // Once the file is gone the result is null, even though the node pointer is still held.
    XMLFile* file = file_.Get();
    if (!file)
        return XMLElement();
    if (xpathNode_)
        return xpathNode_->attribute() ? XMLElement() : XMLElement(file, xpathNode_->node().internal_object());
    return XMLElement(file, node_);
}

XPathResultSet XMLElement::Select(const String& query, pugi::xpath_variable_set* variables) const
{
    if (!IsUsable())
        return XPathResultSet();
    // The dependency reports an invalid expression by throwing; here it is an empty result.
    try
    {
        // Both the node set and the file are passed on, so the elements taken from the result can
        // reach their file.
        const pugi::xpath_node_set result = EffectiveNode().select_nodes(query.CString(), variables);
        return XPathResultSet(file_.Get(), result);
    }
    catch (const std::exception&)
    {
        return XPathResultSet();
    }
}

XPathResultSet XMLElement::SelectPrepared(const XPathQuery& query) const
{
    // A prepared query that holds no compiled expression gives an empty result.
    if (!query.GetXPathQuery() || !IsUsable())
        return XPathResultSet();
    return query.Evaluate(*this);
}

XMLElement XMLElement::SelectSingle(const String& query, pugi::xpath_variable_set* variables) const
{
    if (!IsUsable())
        return XMLElement();
    try
    {
        const pugi::xpath_node result = EffectiveNode().select_node(query.CString(), variables);
        // No result set is passed, so the constructor copies this stack result. When nothing
        // matches, the copy is an empty xpath_node and the element reports null.
        return XMLElement(file_.Get(), nullptr, &result, 0);
    }
    catch (const std::exception&)
    {
        return XMLElement();
    }
}

XMLElement XMLElement::SelectSinglePrepared(const XPathQuery& query) const
{
    if (!query.GetXPathQuery() || !IsUsable())
        return XMLElement();
    try
    {
        const pugi::xpath_node result = EffectiveNode().select_node(*query.GetXPathQuery());
        return XMLElement(file_.Get(), nullptr, &result, 0);
    }
    catch (const std::exception&)
    {
        return XMLElement();
    }
}

XMLElement XMLElement::NextResult()
{
    // Only elements taken from a set can advance; those from SelectSingle return null.
    if (!xpathResultSet_ || !xpathNode_)
        return XMLElement();
    // The index advances even when the result is null. For example, a set of 3 at index 2 moves to
    // 3 and returns null.
    return XMLElement(file_.Get(), xpathResultSet_, ++xpathResultIndex_);
}

bool XMLElement::SetAttribute(const String& name, const String& value)
{
    return SetAttribute(name.CString(), value.CString());
}

bool XMLElement::SetAttribute(const char* name, const char* value)
{
    if (!IsUsable())
        return false;
    // For an attribute result, the name is ignored and that attribute's value is replaced.
    if (IsAttributeResult())
        return xpathNode_->attribute().set_value(value);
    pugi::xml_node node = EffectiveNode();
    // An existing attribute is reused, so setting a name twice never creates a duplicate.
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr)
        attr = node.append_attribute(name);
    return attr.set_value(value);
}

bool XMLElement::SetAttribute(const String& value) { return SetAttribute(value.CString()); }

bool XMLElement::SetAttribute(const char* value)
{
    if (!IsUsable() || !IsAttributeResult())
        return false;
    return xpathNode_->attribute().set_value(value);
}

bool XMLElement::RemoveAttribute(const String& name) { return RemoveAttribute(name.CString()); }

bool XMLElement::RemoveAttribute(const char* name)
{
    if (!IsUsable())
        return false;
    if (IsAttributeResult())
        return xpathNode_->parent().remove_attribute(xpathNode_->attribute());
    return EffectiveNode().remove_attribute(name);
}

bool XMLElement::HasAttribute(const String& name) const { return HasAttribute(name.CString()); }

bool XMLElement::HasAttribute(const char* name) const
{
    if (!IsUsable())
        return false;
    if (IsAttributeResult())
        return strcmp(xpathNode_->attribute().name(), name ? name : "") == 0;
    return !EffectiveNode().attribute(name).empty();
}

const char* XMLElement::GetAttributeChars(const char* name) const
{
    if (!IsUsable())
        return nullptr;
    if (IsAttributeResult())
        return xpathNode_->attribute().value();
    // An empty attribute handle gives "", as a missing attribute should.
    return EffectiveNode().attribute(name).value();
}

const char* XMLElement::FindAttributeChars(const char* name) const
{
    if (!IsUsable())
        return nullptr;
    if (IsAttributeResult())
    {
        const pugi::xml_attribute attribute = xpathNode_->attribute();
        // For an attribute result, the value is returned only when the names match.
        return strcmp(attribute.name(), name ? name : "") == 0 ? attribute.value() : nullptr;
    }
    const pugi::xml_attribute attribute = EffectiveNode().attribute(name);
    return attribute ? attribute.value() : nullptr;
}

const char* XMLElement::AttributeText(const char* name) const
{
    // GetAttributeChars returns null only when the element is not usable; every other miss already
    // gives "".
    const char* text = GetAttributeChars(name);
    return text ? text : "";
}

String XMLElement::GetAttribute(const String& name) const { return String(AttributeText(name.CString())); }

String XMLElement::GetAttribute(const char* name) const { return String(AttributeText(name)); }

String XMLElement::GetAttributeLower(const String& name) const { return GetAttribute(name).ToLower(); }

String XMLElement::GetAttributeLower(const char* name) const { return GetAttribute(name).ToLower(); }

String XMLElement::GetAttributeUpper(const String& name) const { return GetAttribute(name).ToUpper(); }

String XMLElement::GetAttributeUpper(const char* name) const { return GetAttribute(name).ToUpper(); }

Vector<String> XMLElement::GetAttributeNames() const
{
    Vector<String> names;
    if (!IsUsable())
        return names;
    // Names come out in document order.
    for (pugi::xml_attribute attr = EffectiveNode().first_attribute(); attr; attr = attr.next_attribute())
        names.Push(String(attr.name()));
    return names;
}

unsigned XMLElement::GetNumAttributes() const
{
    if (!IsUsable())
        return 0;
    unsigned count = 0;
    for (pugi::xml_attribute attr = EffectiveNode().first_attribute(); attr; attr = attr.next_attribute())
        ++count;
    return count;
}

String XMLElement::GetValue() const
{
    if (!IsUsable())
        return String::EMPTY;
    // child_value gives the first text or CDATA child's text, or "" when there is none.
    return String(EffectiveNode().child_value());
}

bool XMLElement::SetValue(const String& value) { return SetValue(value.CString()); }

bool XMLElement::SetValue(const char* value)
{
    if (!IsUsable())
        return false;
    // Each call adds another text node. For example, SetValue("a") then SetValue("b") leaves
    // GetValue returning "a".
    return EffectiveNode().append_child(pugi::node_pcdata).set_value(value ? value : "");
}

bool XMLElement::SetBool(const String& name, bool value)
{
    return SetAttribute(name.CString(), value ? "true" : "false");
}

bool XMLElement::SetInt(const String& name, int value)
{
    char buffer[NUMBER_TEXT_CAPACITY];
    FormatInt(buffer, value);
    return SetAttribute(name.CString(), buffer);
}

bool XMLElement::SetUInt(const String& name, unsigned value)
{
    char buffer[NUMBER_TEXT_CAPACITY];
    FormatUInt(buffer, value);
    return SetAttribute(name.CString(), buffer);
}

bool XMLElement::SetFloat(const String& name, float value)
{
    char buffer[NUMBER_TEXT_CAPACITY];
    FormatFloat(buffer, value);
    return SetAttribute(name.CString(), buffer);
}

bool XMLElement::SetString(const String& name, const String& value)
{
    return SetAttribute(name.CString(), value.CString());
}

bool XMLElement::SetVector2(const String& name, const Vector2& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetVector3(const String& name, const Vector3& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetVector4(const String& name, const Vector4& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetColor(const String& name, const Color& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetQuaternion(const String& name, const Quaternion& value)
{
    return SetAttribute(name, value.ToString());
}

bool XMLElement::SetMatrix3(const String& name, const Matrix3& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetMatrix3x4(const String& name, const Matrix3x4& value)
{
    return SetAttribute(name, value.ToString());
}

bool XMLElement::SetMatrix4(const String& name, const Matrix4& value) { return SetAttribute(name, value.ToString()); }

bool XMLElement::SetBoundingBox(const BoundingBox& value)
{
    // When "min" fails, "max" is never written.
    if (!SetVector3("min", value.min))
        return false;
    return SetVector3("max", value.max);
}

bool XMLElement::SetVectorVariant(const String& name, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_FLOAT:
    case VAR_VECTOR2:
    case VAR_VECTOR3:
    case VAR_VECTOR4:
    case VAR_MATRIX3:
    case VAR_MATRIX3X4:
    case VAR_MATRIX4:
        // Only these types are stored. Their text comes from the Variant's own ToString.
        return SetAttribute(name, value.ToString());
    default:
        return false;
    }
}

bool XMLElement::GetBool(const String& name) const { return ToBool(AttributeText(name.CString())); }

int XMLElement::GetInt(const String& name) const { return ToInt(AttributeText(name.CString())); }

unsigned XMLElement::GetUInt(const String& name) const { return ToUInt(AttributeText(name.CString())); }

float XMLElement::GetFloat(const String& name) const { return ToFloat(AttributeText(name.CString())); }

Vector2 XMLElement::GetVector2(const String& name) const { return ToVector2(AttributeText(name.CString())); }

Vector3 XMLElement::GetVector3(const String& name) const { return ToVector3(AttributeText(name.CString())); }

Vector4 XMLElement::GetVector4(const String& name) const { return ToVector4(AttributeText(name.CString())); }

Color XMLElement::GetColor(const String& name) const { return ToColor(AttributeText(name.CString())); }

Quaternion XMLElement::GetQuaternion(const String& name) const { return ToQuaternion(AttributeText(name.CString())); }

Rect XMLElement::GetRect(const String& name) const { return ToRect(AttributeText(name.CString())); }

Matrix3 XMLElement::GetMatrix3(const String& name) const { return ToMatrix3(AttributeText(name.CString())); }

Matrix3x4 XMLElement::GetMatrix3x4(const String& name) const { return ToMatrix3x4(AttributeText(name.CString())); }

Matrix4 XMLElement::GetMatrix4(const String& name) const { return ToMatrix4(AttributeText(name.CString())); }

BoundingBox XMLElement::GetBoundingBox() const { return BoundingBox(GetVector3("min"), GetVector3("max")); }

Variant XMLElement::GetVectorVariant(const String& name) const
{
    return ToVectorVariant(AttributeText(name.CString()));
}

bool XMLElement::SetVariant(const Variant& value)
{
    // The type attribute is written first; when it fails, no value is written.
    if (!SetAttribute("type", value.GetTypeName().CString()))
        return false;
    return SetVariantValue(value);
}

static unsigned FormatNumber(char* buffer, int value) { return FormatInt(buffer, value); }

static unsigned FormatNumber(char* buffer, float value) { return FormatFloat(buffer, value); }

// Writes the numbers into the buffer separated by spaces, as the types' ToString does, and returns the length. The
// buffer holds NUMBER_TEXT_CAPACITY + 1 bytes per number.
template <class T> static unsigned FormatNumbers(char* buffer, const T* values, unsigned count)
{
    // Numbers are joined by single spaces, with none before the first number.
    unsigned length = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i)
            buffer[length++] = ' ';
        length += FormatNumber(buffer + length, values[i]);
    }
    return length;
}

bool XMLElement::SetVariantValue(const Variant& value)
{
    // The commonest values are written from a buffer on the stack, with the text their ToString gives.
    char buffer[4 * (NUMBER_TEXT_CAPACITY + 1)];
    const auto setNumbers = [&](const auto* numbers, unsigned count) {
        FormatNumbers(buffer, numbers, count);
        return SetAttribute("value", buffer);
    };
    // Types without their own case fall back to the Variant's ToString text.
    switch (value.GetType())
    {
    case VAR_INT:
        FormatNumber(buffer, value.GetInt());
        return SetAttribute("value", buffer);
    case VAR_BOOL:
        return SetAttribute("value", value.GetBool() ? "true" : "false");
    case VAR_FLOAT:
        FormatNumber(buffer, value.GetFloat());
        return SetAttribute("value", buffer);
    case VAR_VECTOR2:
        return setNumbers(value.GetVector2().Data(), 2);
    case VAR_VECTOR3:
        return setNumbers(value.GetVector3().Data(), 3);
    case VAR_VECTOR4:
        return setNumbers(value.GetVector4().Data(), 4);
    case VAR_QUATERNION:
        return setNumbers(value.GetQuaternion().Data(), 4);
    case VAR_COLOR:
        return setNumbers(value.GetColor().Data(), 4);
    case VAR_STRING:
        return SetAttribute("value", value.GetString().CString());
    case VAR_INTRECT:
        return setNumbers(value.GetIntRect().Data(), 4);
    case VAR_INTVECTOR2:
        return setNumbers(value.GetIntVector2().Data(), 2);
    case VAR_RESOURCEREF:
        return SetResourceRef(value.GetResourceRef());
    case VAR_RESOURCEREFLIST:
        return SetResourceRefList(value.GetResourceRefList());
    case VAR_VARIANTVECTOR:
        return SetVariantVector(value.GetVariantVector());
    case VAR_VARIANTMAP:
        return SetVariantMap(value.GetVariantMap());
    default:
        return SetAttribute("value", value.ToString().CString());
    }
}

// Type name of a resource type as the file's context knows it; empty without a factory or a file.
static const String& ResourceTypeName(XMLFile* file, StringHash type)
{
    // Without a file the type name is empty, so a reference is written as ";name".
    return file ? file->GetContext()->GetTypeName(type) : String::EMPTY;
}

bool XMLElement::SetResourceRef(const ResourceRef& value)
{
    if (!IsUsable())
        return false;
    // The stored form is the type name, ';', then the name, for example "Material;stone".
    String text(ResourceTypeName(file_.Get(), value.type));
    text += ';';
    text += value.name;
    return SetAttribute("value", text.CString());
}

bool XMLElement::SetResourceRefList(const ResourceRefList& value)
{
    if (!IsUsable())
        return false;
    // For example, a list of type Material with names a and b is written "Material;a;b". An empty
    // list is written as the type name alone.
    String text(ResourceTypeName(file_.Get(), value.type));
    for (const String& name : value.names)
    {
        text += ';';
        text += name;
    }
    return SetAttribute("value", text.CString());
}

bool XMLElement::SetVariantVector(const VariantVector& value)
{
    // Existing "variant" children are replaced; other children stay.
    if (!RemoveChildren("variant"))
        return false;
    for (const Variant& item : value)
    {
        XMLElement child = CreateChild("variant");
        if (child.IsNull())
            return false;
        // An item that fails to write still leaves its child in place, and the loop goes on.
        child.SetVariant(item);
    }
    return true;
}

bool XMLElement::SetVariantMap(const VariantMap& value)
{
    if (!RemoveChildren("variant"))
        return false;
    for (auto it = value.Begin(); it != value.End(); ++it)
    {
        XMLElement child = CreateChild("variant");
        if (child.IsNull())
            return false;
        // Keys with the top bit set come out as negative numbers, and read back as the same pattern.
        child.SetInt("hash", static_cast<int>(it->first_.Value()));
        child.SetVariant(it->second_);
    }
    return true;
}

Variant XMLElement::GetVariant() const { return GetVariantValue(Variant::GetTypeFromName(AttributeText("type"))); }

Variant XMLElement::GetVariantValue(VariantType type) const
{
    switch (type)
    {
    case VAR_RESOURCEREF:
        return Variant(GetResourceRef());
    case VAR_RESOURCEREFLIST:
        return Variant(GetResourceRefList());
    case VAR_VARIANTVECTOR:
        return Variant(GetVariantVector());
    case VAR_VARIANTMAP:
        return Variant(GetVariantMap());
    default:
        // All other types are parsed from the "value" text.
        return Variant(type, AttributeText("value"));
    }
}

ResourceRef XMLElement::GetResourceRef() const
{
    const Vector<String> values = String::Split(AttributeText("value"), ';');
    // The text must split into exactly two pieces: the type name, which is hashed, and the
    // resource name.
    if (values.Size() != 2)
        return ResourceRef();
    return ResourceRef(StringHash(values[0]), values[1]);
}

ResourceRefList XMLElement::GetResourceRefList() const
{
    ResourceRefList result;
    const char* text = AttributeText("value");
    // A missing or empty value gives a default list with no names.
    if (!*text)
        return result;
    // Empty pieces are kept so that every name comes back in its slot.
    const char* end = strchr(text, ';');
    // For example, "Mat;a;;b" gives the type hash of "Mat" and names "a", "" and "b". "Mat;" gives
    // one empty name, and "Mat" gives none.
    result.type =
        StringHash(String(text, end ? static_cast<unsigned>(end - text) : static_cast<unsigned>(strlen(text))));
    while (end)
    {
        const char* start = end + 1;
        end = strchr(start, ';');
        result.names.Push(
            String(start, end ? static_cast<unsigned>(end - start) : static_cast<unsigned>(strlen(start))));
    }
    return result;
}

VariantVector XMLElement::GetVariantVector() const
{
    VariantVector result;
    // Only children named "variant" are read, in document order.
    for (XMLElement child = GetChild("variant"); child; child = child.GetNext("variant"))
        result.Push(child.GetVariant());
    return result;
}

VariantMap XMLElement::GetVariantMap() const
{
    VariantMap result;
    for (XMLElement child = GetChild("variant"); child; child = child.GetNext("variant"))
        result[StringHash(static_cast<unsigned>(child.GetInt("hash")))] = child.GetVariant();
    return result;
}

// This is reached only through NotNull, which checks xpathNode_ first. An xpath_node is true when
// it holds a node or an attribute.
bool XMLElement::XPathNodeNotNull() const { return *xpathNode_; }

String XMLElement::GetName() const
{
    if (!IsUsable())
        return String::EMPTY;
    if (IsAttributeResult())
        return String(xpathNode_->attribute().name());
    return String(EffectiveNode().name());
}

const char* XMLElement::GetNameChars() const
{
    // The unusable case gives a literal "" so callers never get a null pointer.
    if (!IsUsable())
        return "";
    if (IsAttributeResult())
        return xpathNode_->attribute().name();
    return EffectiveNode().name();
}

XMLFile* XMLElement::GetFile() const { return file_.Get(); }

}
