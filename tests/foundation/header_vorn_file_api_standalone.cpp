// Compiles foundation/vorn_file_api.h on its own: it must include what it uses.
#include "foundation/vorn_file_api.h"
