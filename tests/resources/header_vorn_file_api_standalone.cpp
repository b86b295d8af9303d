// Compiles resources/vorn_file_api.h on its own: it must include what it uses.
#include "resources/vorn_file_api.h"
