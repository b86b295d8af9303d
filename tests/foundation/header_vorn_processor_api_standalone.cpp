// Compiles foundation/vorn_processor_api.h on its own: it must include what it uses.
#include "foundation/vorn_processor_api.h"
