#include <Morvek/Resources/XPathResultSet.h>

#include <Morvek/Resources/XMLFile.h>

#include <pugixml.hpp>

namespace Morvek
{

XPathResultSet::XPathResultSet() :
    resultSet_(nullptr)
{
}

XPathResultSet::XPathResultSet(XMLFile* file, const pugi::xpath_node_set& resultSet) :
    file_(file),
    resultSet_(new pugi::xpath_node_set(resultSet.begin(), resultSet.end()))
{
    resultSet_->sort();
}

XPathResultSet::XPathResultSet(const XPathResultSet& rhs) :
    file_(rhs.file_),
    resultSet_(rhs.resultSet_ ? new pugi::xpath_node_set(*rhs.resultSet_) : nullptr)
{
}

XPathResultSet::~XPathResultSet()
{
    delete resultSet_;
}

XPathResultSet& XPathResultSet::operator=(const XPathResultSet& rhs)
{
    if (this == &rhs)
        return *this;
    pugi::xpath_node_set* copy = rhs.resultSet_ ? new pugi::xpath_node_set(*rhs.resultSet_) : nullptr;
    delete resultSet_;
    resultSet_ = copy;
    file_ = rhs.file_;
    return *this;
}

XMLElement XPathResultSet::operator[](unsigned index) const
{
    if (index >= Size())
        return XMLElement();
    return XMLElement(file_.Get(), this, &(*resultSet_)[index], index);
}

unsigned XPathResultSet::Size() const
{
    return resultSet_ ? static_cast<unsigned>(resultSet_->size()) : 0;
}

bool XPathResultSet::Empty() const
{
    return !resultSet_ || resultSet_->empty();
}

XMLFile* XPathResultSet::GetFile() const
{
    return file_.Get();
}

}
