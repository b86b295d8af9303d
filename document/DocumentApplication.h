#pragma once

// What document objects need of the application that holds their document. The
// application layer sits above the document and implements this; document code
// reaches it through CDocOb::Application(). Its observers (the properties panel,
// the browser) receive the document's code 11 and the module commands' codes.
//
// GUI thread only.

#include "foundation/Notifier.h"

class CContainer;

class DocumentApplication : public Notifier
{
public:
    /// Marks the engine graph stale, so the next tick rebuilds or hot-swaps it. // [GUI thread]
    virtual void invalidateDsp() = 0;
    /// Opens a view (256 structure, 128 panel) of the container. // [GUI thread]
    virtual void OpenView(CContainer* container, int viewType) = 0;
};
