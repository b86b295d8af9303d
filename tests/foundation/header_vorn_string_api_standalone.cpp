// Compiles foundation/vorn_string_api.h on its own: it must include what it uses.
#include "foundation/vorn_string_api.h"
