// The nodes an XPath selection returned, in document order.
#pragma once

#include <Morvek/Resources/XMLElement.h>

#include <memory>

namespace Morvek
{

/// Result of an XPath selection on an XMLFile: a sorted copy of the node set, shared with the copies of the
/// set and with the elements taken from it, so that those stay valid when the set goes.
class XPathResultSet
{
public:
    /// An empty set without a node set.
    XPathResultSet();
    /// Copy the selection and sort it into document order.
    XPathResultSet(XMLFile* file, const pugi::xpath_node_set& resultSet);
    XPathResultSet(const XPathResultSet& rhs);
    ~XPathResultSet();
    XPathResultSet& operator=(const XPathResultSet& rhs);

    /// Element for the result at an index; the null element past the end.
    XMLElement operator[](unsigned index) const;
    XMLElement FirstResult() const { return (*this)[0]; }
    unsigned Size() const;
    bool Empty() const;

    XMLFile* GetFile() const;
    pugi::xpath_node_set* GetXPathNodeSet() const { return resultSet_.get(); }
    /// The node set, never changed after the selection.
    const std::shared_ptr<pugi::xpath_node_set>& GetSharedXPathNodeSet() const { return resultSet_; }

private:
    WeakPtr<XMLFile> file_;
    std::shared_ptr<pugi::xpath_node_set> resultSet_;
};

}
