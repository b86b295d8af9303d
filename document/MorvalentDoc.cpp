#include "document/MorvalentDoc.h"

#include "document/CContainer.h"
#include "document/DocumentApplication.h"

CMorvalentDocBase::CMorvalentDocBase() = default;

CMorvalentDocBase::~CMorvalentDocBase()
{
    DeleteContents();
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
