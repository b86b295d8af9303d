// Compiles foundation/vorn_drawing_api.h on its own: it must include what it uses.
#include "foundation/vorn_drawing_api.h"
