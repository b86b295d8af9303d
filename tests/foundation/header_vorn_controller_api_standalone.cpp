// Compiles foundation/vorn_controller_api.h on its own: it must include what it uses.
#include "foundation/vorn_controller_api.h"
