/*
 * Calls into the SubViewPanel file so that the linker keeps it.
 */
#include "editor/EditorModules.h"

#include "editor/SubViewPanel.h"

void linkEditorModules() { mv_static_library_init_SubViewPanel(); }
