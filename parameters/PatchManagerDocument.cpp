/*
 * Keeps one process-wide pointer, not owned, which callers must test for null.
 */
#include "parameters/PatchManagerDocument.h"

namespace
{
PatchManagerDocument* installed = nullptr;
}

void setPatchManagerDocument(PatchManagerDocument* services)
{
    installed = services;
}

PatchManagerDocument* patchManagerDocument()
{
    return installed;
}
