// Compiles foundation/vorn_ids.h on its own: it must include what it uses.
#include "foundation/vorn_ids.h"
