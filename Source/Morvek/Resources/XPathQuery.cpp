/*
 * Compiles XPath text into a prepared query and evaluates it against an element's node as a
 * boolean, number, string or node set. SetQuery declares typed variables from a "name:Type" list
 * and stores the text; Bind compiles that text against the variable set as it stands, so variables
 * are declared before binding. Compile and evaluation failures are caught and turned into false,
 * zero, an empty string or an empty set.
 */
#include <Morvek/Resources/XPathQuery.h>

#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Resources/XPathResultSet.h>

#include <pugixml.hpp>

#include <exception>

namespace Morvek
{

namespace
{

// Context node of an evaluation: the element's effective node; empty when the element has neither a
// file with a node nor an XPath node.
bool GetContextNode(const XMLElement& element, pugi::xml_node& node)
{
    // An XPath node is preferred over the element's plain node.
    const pugi::xpath_node* xpathNode = element.GetXPathNode();
    if (xpathNode)
    {
        node = xpathNode->node();
        return true;
    }
    if (element.GetNode() && element.GetFile())
    {
        node = pugi::xml_node(element.GetNode());
        return true;
    }
    return false;
}

}

XPathQuery::XPathQuery() : query_(nullptr), variables_(nullptr) {}

XPathQuery::XPathQuery(const String& queryString, const String& variableString) : query_(nullptr), variables_(nullptr)
{
    SetQuery(queryString, variableString);
}

XPathQuery::~XPathQuery()
{
    delete query_;
    delete variables_;
}

// The old query is deleted first, so a failed compile leaves a null query, never a stale one.
void XPathQuery::Bind()
{
    delete query_;
    query_ = nullptr;
    // The dependency throws on text that is not valid XPath; such a query stays unprepared and so
    // evaluates to nothing.
    try
    {
        query_ = new pugi::xpath_query(queryString_.CString(), variables_);
    }
    catch (const std::exception&)
    {
        query_ = nullptr;
    }
}

bool XPathQuery::SetVariable(const String& name, bool value)
{
    // The variable set is made on first use when SetQuery declared none.
    if (!variables_)
        variables_ = new pugi::xpath_variable_set();
    return variables_->set(name.CString(), value);
}

bool XPathQuery::SetVariable(const String& name, float value)
{
    if (!variables_)
        variables_ = new pugi::xpath_variable_set();
    // XPath numbers are doubles, so the float is widened.
    return variables_->set(name.CString(), static_cast<double>(value));
}

bool XPathQuery::SetVariable(const String& name, const String& value) { return SetVariable(name, value.CString()); }

bool XPathQuery::SetVariable(const String& name, const char* value)
{
    if (!variables_)
        variables_ = new pugi::xpath_variable_set();
    // A null string is stored as empty text.
    return variables_->set(name.CString(), value ? value : "");
}

bool XPathQuery::SetVariable(const String& name, const XPathResultSet& value)
{
    if (!variables_)
        variables_ = new pugi::xpath_variable_set();
    const pugi::xpath_node_set* nodeSet = value.GetXPathNodeSet();
    // A result set without a node set assigns nothing, though the variable set has already been
    // made.
    if (!nodeSet)
        return false;
    return variables_->set(name.CString(), *nodeSet);
}

bool XPathQuery::SetQuery(const String& queryString, const String& variableString, bool bind)
{
    // With an empty list the existing variables are kept; otherwise Clear drops the old text,
    // query, variables and their values.
    if (!variableString.Empty())
    {
        Clear();
        variables_ = new pugi::xpath_variable_set();

        // "a:Bool, b:Float" declares "a" as a boolean and "b" as a number; a declaration without
        // exactly one colon is skipped.
        for (const String& declaration : variableString.Split(','))
        {
            const Vector<String> parts = declaration.Trimmed().Split(':');
            if (parts.Size() != 2)
                continue;

            pugi::xpath_value_type type;
            if (parts[1] == "Bool")
                type = pugi::xpath_type_boolean;
            else if (parts[1] == "Float")
                type = pugi::xpath_type_number;
            else if (parts[1] == "String")
                type = pugi::xpath_type_string;
            else if (parts[1] == "ResultSet")
                type = pugi::xpath_type_node_set;
            else
                return false;

            // Null when the name is taken by another type (or is not a usable variable name).
            if (!variables_->add(parts[0].CString(), type))
                return false;
        }
    }

    // Reached only when every declaration succeeded; an unknown type or a rejected name returns
    // false earlier, leaving the text empty and no query.
    queryString_ = queryString;
    if (bind)
        Bind();
    return true;
}

void XPathQuery::Clear()
{
    queryString_.Clear();
    delete query_;
    query_ = nullptr;
    delete variables_;
    variables_ = nullptr;
}

bool XPathQuery::EvaluateToBool(const XMLElement& element) const
{
    pugi::xml_node node;
    // An unprepared query or an element without a context node gives the empty result of each
    // evaluator.
    if (!query_ || !GetContextNode(element, node))
        return false;
    try
    {
        return query_->evaluate_boolean(node);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

float XPathQuery::EvaluateToFloat(const XMLElement& element) const
{
    pugi::xml_node node;
    if (!query_ || !GetContextNode(element, node))
        return 0.0f;
    try
    {
        // The double result is narrowed to float.
        return static_cast<float>(query_->evaluate_number(node));
    }
    catch (const std::exception&)
    {
        return 0.0f;
    }
}

String XPathQuery::EvaluateToString(const XMLElement& element) const
{
    pugi::xml_node node;
    if (!query_ || !GetContextNode(element, node))
        return String::EMPTY;
    try
    {
        return String(query_->evaluate_string(node).c_str());
    }
    catch (const std::exception&)
    {
        return String::EMPTY;
    }
}

XPathResultSet XPathQuery::Evaluate(const XMLElement& element) const
{
    pugi::xml_node node;
    if (!query_ || !GetContextNode(element, node))
        return XPathResultSet();
    // A query of another result type throws here; that is an empty set too.
    try
    {
        const pugi::xpath_node_set result = query_->evaluate_node_set(node);
        // The set keeps the element's file together with the selected nodes.
        return XPathResultSet(element.GetFile(), result);
    }
    catch (const std::exception&)
    {
        return XPathResultSet();
    }
}

}
