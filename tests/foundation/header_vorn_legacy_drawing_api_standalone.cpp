// Compiles foundation/vorn_legacy_drawing_api.h on its own: it must include what it uses.
#include "foundation/vorn_legacy_drawing_api.h"
