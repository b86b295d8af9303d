// Compiles sdk/mvsdk_register.h on its own: module files include only it.
#include "sdk/mvsdk_register.h"
