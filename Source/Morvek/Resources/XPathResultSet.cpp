/*
 * Wraps an XPath selection as a sorted node set shared through a shared pointer, paired with a
 * weak reference to its file. Indexing builds elements that hold the same shared set, so copies
 * and taken elements keep the node set alive while the file itself may go.
 */
#include <Morvek/Resources/XPathResultSet.h>

#include <Morvek/Resources/XMLFile.h>

#include <pugixml.hpp>

namespace Morvek
{

XPathResultSet::XPathResultSet() = default;

XPathResultSet::XPathResultSet(XMLFile* file, const pugi::xpath_node_set& resultSet) :
    file_(file),
    resultSet_(std::make_shared<pugi::xpath_node_set>(resultSet.begin(), resultSet.end()))
{
    resultSet_->sort();
}

// Copies share the node set: it does not change once sorted.
XPathResultSet::XPathResultSet(const XPathResultSet& rhs) = default;

XPathResultSet::~XPathResultSet() = default;

XPathResultSet& XPathResultSet::operator=(const XPathResultSet& rhs) = default;

XMLElement XPathResultSet::operator[](unsigned index) const
{
    // Size is 0 without a node set, so a default-made set gives the null element for every index.
    if (index >= Size())
        return XMLElement();
    return XMLElement(file_.Get(), resultSet_, index);
}

unsigned XPathResultSet::Size() const { return resultSet_ ? static_cast<unsigned>(resultSet_->size()) : 0; }

bool XPathResultSet::Empty() const { return !resultSet_ || resultSet_->empty(); }

XMLFile* XPathResultSet::GetFile() const { return file_.Get(); }

}
