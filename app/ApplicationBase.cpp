/*
 * Replaces and destroys the open document, sends hover-scope requests to the engine, and passes
 * smaller requests on to the document or a helper. Calls that need a document or a queue do
 * nothing when there is none.
 */
#include "app/ApplicationBase.h"

#include <cstdint>

#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "foundation/message_queues.h"

ApplicationBase::ApplicationBase() : commandMgr(this) {}

CMorvalentDocBase* ApplicationBase::currentDocument()
{
    return Document();
}

ApplicationBase::~ApplicationBase()
{
    // Derived parts are already gone here, so virtual calls made while the document closes reach
    // this class's versions. The undo history and folder table still exist at that point.
    document.reset();
    folderTable.clear();
}

void ApplicationBase::createNewDocument()
{
    std::unique_ptr<MorvalentDoc> old = std::move(document);
    document = std::make_unique<MorvalentDoc>();
    old.reset(); // observers of the old document see it go while the new one is in place
    // The document must know its application before onDocumentChanged lets overrides work with it.
    document->setApplication(this);
    onDocumentChanged();
}

std::wstring ApplicationBase::getSettingString(const wchar_t*)
{
    return pathText(BundleInfo::instance().getUserDocumentFolder());
}

void ApplicationBase::setHoverScopePin(int a, int b, int c)
{
    vorn::hosting::interThreadQue* queue = MessageQueToDspOrNull();
    if (!queue)
        return;
    // The 12 is the byte length of the three values after it, 3 x 4; the whole record takes 24
    // bytes. Adding a value means raising it.
    const int32_t fields[] = {-4, id_to_long("hvsc"), 12, a, b, c};
    // A full queue drops the request: the engine must never read a half-written record.
    if (queue->freeSpace() < static_cast<int32_t>(sizeof(fields)))
        return;
    for (int32_t field : fields)
        queue->pushString(sizeof(field), &field);
    queue->Send();
}

void ApplicationBase::BuildCodeSkeleton(int moduleHandle, const std::wstring& name)
{
    MorvalentDoc* doc = Document();
    // An object of another class fails the cast and is skipped just like an unknown handle.
    if (auto* module = doc ? dynamic_cast<CUG*>(doc->handleOwner()->HandleToObjectWithNull(moduleHandle)) : nullptr)
        module->BuildSkeletonCode(name);
}

void OpenWebPage(const std::wstring&) {}

void ApplicationBase::openWebPage(const std::wstring& address)
{
    OpenWebPage(address);
}
