// Compiles sdk/counted_ptr.h on its own: it must include what it uses.
#include "sdk/counted_ptr.h"
