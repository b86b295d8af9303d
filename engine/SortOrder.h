#pragma once

// Numbering modules in processing order: every module after the modules that
// feed it, depth first through the inputs. A loop ends the numbering with a
// feedback trace. This is the plain form the container's sort pass calls; the
// feedback-delay modules that may break a loop extend it.

#include <memory>

#include "engine/FeedbackTrace.h"

class ug_base;

/// Numbers `module` (and, first, everything upstream of it still unnumbered); a trace of the loop met, or null. // [thread that builds the graph]
std::unique_ptr<FeedbackTrace> CalcSortOrder3(ug_base* module, int& counter);
