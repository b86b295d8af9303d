#pragma once

/// Installs what the patch managers need of the document: handles, the module
/// tree, notifications and the application. installDocumentServices calls it.
void installPatchManagerServices();
