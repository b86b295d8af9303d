// Compiles sdk/VornSdkController.h on its own: it must include what it uses.
#include "sdk/VornSdkController.h"
