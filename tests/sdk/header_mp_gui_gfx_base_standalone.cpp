// Compiles sdk/MpGuiGfxBase.h on its own: drawing GUI modules include only it.
#include "sdk/MpGuiGfxBase.h"
