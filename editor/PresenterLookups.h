#pragma once
// How the presenters find document objects again: by handle, when an undo step
// or a late menu choice runs, since the object it was made for may be gone.

#include "document/CContainer.h"
#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "editor/Presenter.h"

#include <cstdint>

namespace MV2 {

/// The object of that handle in the document when it is a T, else null. // [GUI thread]
template <class T>
T* find(CMorvalentDocBase* document, std::int32_t handle) {
    return MfcDocPresenterBase::lookupIn<T>(document, handle);
}

/// The undo history of the container's application, or null. // [GUI thread]
inline CommandMgr* historyOf(CContainer* container) {
    if (container == nullptr || container->Document() == nullptr)
        return nullptr;
    DocumentApplication* app = container->Document()->application();
    return app != nullptr ? app->undoHistory() : nullptr;
}

}  // namespace MV2
