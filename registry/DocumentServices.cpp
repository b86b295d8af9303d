/*
 * Holds the process-wide maker of document objects and fills the document's two load-report lists
 * without duplicates.
 */
#include "registry/DocumentServices.h"

#include <algorithm>

namespace
{
constinit DocObjectMaker g_docObjectMaker = nullptr;

void appendOnce(std::vector<std::wstring>& list, const std::wstring& text)
{
    // The linear search keeps entries in the order they were first added, which a sorted set would
    // lose.
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}
} // namespace

void MorvalentDocStatics::CantLoad(const std::wstring& id)
{
    appendOnce(cantLoadList, id);
}

void MorvalentDocStatics::Upgrade(const std::wstring& name)
{
    appendOnce(upgradeLoadList, name);
}

void setDocObjectMaker(DocObjectMaker maker)
{
    g_docObjectMaker = maker;
}

DocObjectMaker docObjectMaker()
{
    return g_docObjectMaker;
}
