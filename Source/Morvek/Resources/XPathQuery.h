// A prepared XPath expression with typed variables.
#pragma once

#include <Morvek/Foundation/String.h>

namespace pugi
{
class xpath_query;
class xpath_variable_set;
}

namespace Morvek
{

class XMLElement;
class XPathResultSet;

/// XPath expression text, its prepared form after Bind, and the variables it may refer to. Values set
/// after Bind are seen by later evaluations; variables declared after Bind only after the next Bind.
class XPathQuery
{
public:
    XPathQuery();
    /// Set the text and the variable declarations ("name:Type, ...") and bind at once.
    XPathQuery(const String& queryString, const String& variableString = String::EMPTY);
    ~XPathQuery();
    XPathQuery(const XPathQuery&) = delete;
    XPathQuery& operator=(const XPathQuery&) = delete;

    /// Prepare the query text anew against the current variables. Text that is not valid XPath gives a
    /// query that evaluates to nothing.
    void Bind();
    /// Set or declare a variable; false when one of that name has another type.
    bool SetVariable(const String& name, bool value);
    bool SetVariable(const String& name, float value);
    bool SetVariable(const String& name, const String& value);
    bool SetVariable(const String& name, const char* value);
    /// False also for a result set that holds no node set.
    bool SetVariable(const String& name, const XPathResultSet& value);
    /// Set the text; a non-empty declaration string (types Bool, Float, String, ResultSet) replaces the
    /// variables. False for an unknown type name or a name declared twice with different types.
    bool SetQuery(const String& queryString, const String& variableString = String::EMPTY, bool bind = true);
    /// Empty the text and drop the prepared expression and the variables.
    void Clear();

    // Evaluation with the element's node as context; empty results when unbound or without a node.
    bool EvaluateToBool(const XMLElement& element) const;
    float EvaluateToFloat(const XMLElement& element) const;
    String EvaluateToString(const XMLElement& element) const;
    XPathResultSet Evaluate(const XMLElement& element) const;

    const String& GetQuery() const { return queryString_; }
    /// The prepared expression, or null when unbound (or the text was not valid XPath).
    pugi::xpath_query* GetXPathQuery() const { return query_; }
    pugi::xpath_variable_set* GetXPathVariableSet() const { return variables_; }

private:
    String queryString_;
    pugi::xpath_query* query_;
    pugi::xpath_variable_set* variables_;
};

}
