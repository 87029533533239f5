// Value handle on one node of an XML document, with typed attributes and XPath selection.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <memory>

namespace pugi
{
struct xml_node_struct;
class xml_node;
class xpath_node;
class xpath_node_set;
class xpath_variable_set;
}

namespace Morvek
{

class XMLFile;
class XPathQuery;
class XPathResultSet;

/// Handle on an element (or any node, or an XPath attribute result) of an XMLFile's document. Valid
/// while its node exists; an element taken from a result set shares the set's nodes.
class XMLElement
{
public:
    /// The null element.
    XMLElement();
    XMLElement(XMLFile* file, pugi::xml_node_struct* node);
    /// An element for an XPath result. Without a result set the element keeps its own copy of the node.
    XMLElement(XMLFile* file, const XPathResultSet* resultSet, const pugi::xpath_node* xpathNode,
        unsigned xpathResultIndex);
    /// The element for result index of a node set (null past its end).
    XMLElement(XMLFile* file, std::shared_ptr<pugi::xpath_node_set> resultSet, unsigned xpathResultIndex);
    XMLElement(const XMLElement& rhs);
    ~XMLElement();
    XMLElement& operator=(const XMLElement& rhs);

    // Navigation. Results hold plain nodes of the same file.
    XMLElement CreateChild(const String& name);
    XMLElement CreateChild(const char* name);
    bool RemoveChild(const XMLElement& element);
    bool RemoveChild(const String& name);
    bool RemoveChild(const char* name);
    /// Remove every child of that name; with an empty name every child node. True also when there was none.
    bool RemoveChildren(const String& name = String::EMPTY);
    bool RemoveChildren(const char* name);
    bool HasChild(const String& name) const;
    bool HasChild(const char* name) const;
    /// First child of that name; with an empty name the first child node of any kind.
    XMLElement GetChild(const String& name = String::EMPTY) const;
    XMLElement GetChild(const char* name) const;
    /// Next sibling of that name; with an empty name the next sibling node of any kind.
    XMLElement GetNext(const String& name = String::EMPTY) const;
    XMLElement GetNext(const char* name) const;
    /// Parent node; the document node (with an empty name) for the root element.
    XMLElement GetParent() const;
    /// Become the next sibling, as assigning GetNext(name) would, without building another element: the fast walk
    /// over the children from GetChild(). False when there is none (the element is then null).
    bool MoveToNext(const char* name = nullptr);
    /// The same node as a plain element of its file: an XPath node result gives its node; null for an attribute
    /// result or when the file is gone.
    XMLElement GetPlainElement() const;

    // XPath selection with this element's node as context.
    XPathResultSet Select(const String& query, pugi::xpath_variable_set* variables = nullptr) const;
    XPathResultSet SelectPrepared(const XPathQuery& query) const;
    /// The first match in document order, owned by the returned element; null when nothing matches.
    XMLElement SelectSingle(const String& query, pugi::xpath_variable_set* variables = nullptr) const;
    XMLElement SelectSinglePrepared(const XPathQuery& query) const;
    /// Advance to the next element of the result set this element came from; null past the end.
    XMLElement NextResult();

    // Attribute and element text.
    /// Set an attribute (for an attribute result: its value, whatever the name).
    bool SetAttribute(const String& name, const String& value);
    bool SetAttribute(const char* name, const char* value);
    /// Set the value of an attribute result; false for every other element.
    bool SetAttribute(const String& value);
    bool SetAttribute(const char* value);
    bool RemoveAttribute(const String& name = String::EMPTY);
    bool RemoveAttribute(const char* name);
    bool HasAttribute(const String& name) const;
    bool HasAttribute(const char* name) const;
    String GetAttribute(const String& name = String::EMPTY) const;
    String GetAttribute(const char* name) const;
    /// Attribute text without a copy: "" when missing, null when the element is not usable.
    const char* GetAttributeChars(const char* name) const;
    /// Attribute text without a copy, null when missing (or the element is not usable).
    const char* FindAttributeChars(const char* name) const;
    String GetAttributeLower(const String& name) const;
    String GetAttributeLower(const char* name) const;
    String GetAttributeUpper(const String& name) const;
    String GetAttributeUpper(const char* name) const;
    Vector<String> GetAttributeNames() const;
    unsigned GetNumAttributes() const;
    /// Text of the first text or CDATA child.
    String GetValue() const;
    /// Append a text child; existing text stays.
    bool SetValue(const String& value);
    bool SetValue(const char* value);

    // Typed attributes, in the engine's text forms.
    bool SetBool(const String& name, bool value);
    bool SetInt(const String& name, int value);
    bool SetUInt(const String& name, unsigned value);
    bool SetFloat(const String& name, float value);
    bool SetString(const String& name, const String& value);
    bool SetVector2(const String& name, const Vector2& value);
    bool SetVector3(const String& name, const Vector3& value);
    bool SetVector4(const String& name, const Vector4& value);
    bool SetColor(const String& name, const Color& value);
    bool SetQuaternion(const String& name, const Quaternion& value);
    bool SetMatrix3(const String& name, const Matrix3& value);
    bool SetMatrix3x4(const String& name, const Matrix3x4& value);
    bool SetMatrix4(const String& name, const Matrix4& value);
    /// Write "min", then "max" only when "min" was stored.
    bool SetBoundingBox(const BoundingBox& value);
    /// Only for Float, the vectors and the matrices; false for any other type.
    bool SetVectorVariant(const String& name, const Variant& value);

    bool GetBool(const String& name) const;
    int GetInt(const String& name) const;
    unsigned GetUInt(const String& name) const;
    float GetFloat(const String& name) const;
    Vector2 GetVector2(const String& name) const;
    Vector3 GetVector3(const String& name) const;
    Vector4 GetVector4(const String& name) const;
    Color GetColor(const String& name) const;
    Quaternion GetQuaternion(const String& name) const;
    Rect GetRect(const String& name) const;
    Matrix3 GetMatrix3(const String& name) const;
    Matrix3x4 GetMatrix3x4(const String& name) const;
    Matrix4 GetMatrix4(const String& name) const;
    BoundingBox GetBoundingBox() const;
    Variant GetVectorVariant(const String& name) const;

    // The XML form of a Variant: attributes "type" and "value", or "variant" children for vectors and maps.
    bool SetVariant(const Variant& value);
    bool SetVariantValue(const Variant& value);
    bool SetResourceRef(const ResourceRef& value);
    bool SetResourceRefList(const ResourceRefList& value);
    bool SetVariantVector(const VariantVector& value);
    bool SetVariantMap(const VariantMap& value);
    Variant GetVariant() const;
    Variant GetVariantValue(VariantType type) const;
    ResourceRef GetResourceRef() const;
    ResourceRefList GetResourceRefList() const;
    VariantVector GetVariantVector() const;
    VariantMap GetVariantMap() const;

    /// Whether the element stands for a node or a non-empty XPath result. The file is not consulted.
    bool NotNull() const { return node_ || (xpathNode_ && XPathNodeNotNull()); }
    bool IsNull() const { return !NotNull(); }
    explicit operator bool() const { return NotNull(); }
    /// Name of the node, or of the attribute for an attribute result.
    String GetName() const;
    /// The name without a copy: "" when the element is not usable.
    const char* GetNameChars() const;
    XMLFile* GetFile() const;

    pugi::xml_node_struct* GetNode() const { return node_; }
    /// The node set of the result set the element was taken from, or null.
    const pugi::xpath_node_set* GetXPathNodeSet() const { return xpathResultSet_.get(); }
    const pugi::xpath_node* GetXPathNode() const { return xpathNode_; }
    unsigned GetXPathResultIndex() const { return xpathResultIndex_; }

    static const XMLElement EMPTY;

private:
    // A node or an XPath node of a file that still exists: results point into the document as well.
    bool IsUsable() const { return (node_ || xpathNode_) && !file_.Expired(); }
    // The node of the XPath result (empty for an attribute), else the plain node.
    pugi::xml_node EffectiveNode() const;
    bool IsAttributeResult() const;
    bool XPathNodeNotNull() const;
    // Attribute text for the typed getters: "" when missing or unusable.
    const char* AttributeText(const char* name) const;

    WeakPtr<XMLFile> file_;
    pugi::xml_node_struct* node_;
    std::shared_ptr<pugi::xpath_node_set> xpathResultSet_;
    // Owned when xpathResultSet_ is null, else points into the set's storage.
    const pugi::xpath_node* xpathNode_;
    unsigned xpathResultIndex_;
};

}
