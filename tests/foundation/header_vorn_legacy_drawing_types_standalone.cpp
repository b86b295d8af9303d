// Compiles foundation/vorn_legacy_drawing_types.h on its own: it must include what it uses.
#include "foundation/vorn_legacy_drawing_types.h"
