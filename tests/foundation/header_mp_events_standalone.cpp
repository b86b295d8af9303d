// Compiles foundation/mp_events.h on its own: it must include what it uses.
#include "foundation/mp_events.h"
