#pragma once

// The patch manager's GUI host interface lives with the GUI SDK, so that GUI
// modules below this folder can call it; parameter code keeps including it here.

#include "sdk/IGuiHost2.h"
