// Compiles foundation/vorn_factory_api.h on its own: it must include what it uses.
#include "foundation/vorn_factory_api.h"
