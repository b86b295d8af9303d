// The sub-view face compiles on its own.
#include "editor/ISubView.h"
