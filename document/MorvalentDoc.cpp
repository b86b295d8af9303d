#include "document/MorvalentDoc.h"

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

CMorvalentDocBase::CMorvalentDocBase() = default;

CMorvalentDocBase::~CMorvalentDocBase()
{
    DeleteContents();
}

ModuleFactory_Editor& CMorvalentDocBase::descriptions()
{
    CModuleFactory* factory = CDocOb::moduleFactory();
    if (factory == CModuleFactory::Instance())
        return ModuleFactory_Editor::Instance();
    if (!descriptions_ || &descriptions_->registry() != factory)
        descriptions_ = std::make_unique<ModuleFactory_Editor>(*factory);
    return *descriptions_;
}

void CMorvalentDocBase::DeleteContents()
{
    if (!root_)
        return;
    CContainer* root = root_;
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
    DeleteContents();
    root_ = root;
    if (root_)
        root_->setDocument(this);
}
