#pragma once

// Numbering modules in processing order: every module after the modules that
// feed it, depth first through the inputs. A loop is legal only where it passes
// the first input of a feedback module fed by another feedback module (the two
// halves of a feedback delay): that wire is cut and the loop is broken there.
// Any other loop ends the numbering with a feedback trace.

#include <memory>

#include "engine/FeedbackTrace.h"

class ug_base;

/// Numbers `module` (and, first, everything upstream of it still unnumbered). A loop that comes back
/// to a module of this call is thrown as a FeedbackTrace; one still open is returned. // [thread that builds the graph]
std::unique_ptr<FeedbackTrace> CalcSortOrder3(ug_base* module, int& counter);

/// Cuts the wire into the module's first pin from that pin's first source, on both sides. // [thread that builds the graph]
void activateFeedbackModule(ug_base* module);
