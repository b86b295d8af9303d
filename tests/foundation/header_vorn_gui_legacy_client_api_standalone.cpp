// Compiles foundation/vorn_gui_legacy_client_api.h on its own: it must include what it uses.
#include "foundation/vorn_gui_legacy_client_api.h"
