// Compiles foundation/vorn_editor_host_api.h on its own: it must include what it uses.
#include "foundation/vorn_editor_host_api.h"
