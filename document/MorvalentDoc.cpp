/*
 * Keeps the core of a project document: it owns one root container and holds a two-way link with
 * the application. Clearing or replacing the design goes through deleteRoot, which takes the root
 * out of the handle registry before freeing it. With an application attached, DeleteContents
 * surrounds that step with notifications; without one it only deletes the root.
 */
#include "document/MorvalentDoc.h"

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "resources/VornResourceManager.h"

CMorvalentDocBase::CMorvalentDocBase() = default;

CMorvalentDocBase::~CMorvalentDocBase()
{
    // Runs while the application link is still set, so the closing notifications still go out.
    // Inside a destructor the call resolves to this class's version, not to an override.
    DeleteContents();
    if (application_ && application_->attachedDocument == this)
        application_->attachedDocument = nullptr;
}

void CMorvalentDocBase::setApplication(DocumentApplication* application)
{
    // The back pointer is cleared only if it still names this document, so another document
    // attached since then stays attached.
    if (application_ && application_->attachedDocument == this)
        application_->attachedDocument = nullptr;
    application_ = application;
    if (application_)
        application_->attachedDocument = this;
}

CContainer* CMorvalentDocBase::GetFirstContainer()
{
    if (!root_)
        return nullptr;
    for (CDocOb* child : root_->childList())
    {
        auto* container = dynamic_cast<CContainer*>(child);
        if (container && container->doExport())
            return container;
    }
    return nullptr;
}

ModuleFactory_Editor& CMorvalentDocBase::descriptions()
{
    CModuleFactory* factory = CDocOb::moduleFactory();
    if (factory == CModuleFactory::Instance())
        return ModuleFactory_Editor::Instance();
    // The editor is rebuilt when the factory changes, which ends references returned by earlier
    // calls.
    if (!descriptions_ || &descriptions_->registry() != factory)
        descriptions_ = std::make_unique<ModuleFactory_Editor>(*factory);
    return *descriptions_;
}

namespace
{
constexpr int kShowNothing = 11;
constexpr int kRootGoing = 15;
} // namespace

void CMorvalentDocBase::DeleteContents()
{
    if (!application_)
    {
        deleteRoot();
        return;
    }
    VornResourceManager::Instance()->setProjectFile({});
    application_->VO_Notify(kShowNothing, nullptr);
    if (root_)
        application_->VO_Notify(kRootGoing, nullptr);
    deleteRoot();
    SyncTitle();
    SetModified(false);
}

void CMorvalentDocBase::deleteRoot()
{
    if (!root_)
        return;
    CContainer* root = root_;
    // Cleared before the delete, so root() answers null while the tree is being destroyed.
    root_ = nullptr;
    handles_.Unregister(root->handle);
    delete root;
}

void CMorvalentDocBase::OpenView(CContainer* container, int viewType)
{
    if (application_)
        application_->OpenView(container, viewType);
}

void CMorvalentDocBase::setRoot(CContainer* root)
{
    deleteRoot();
    root_ = root;
    if (root_)
        root_->setDocument(this);
}
