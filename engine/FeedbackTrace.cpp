/*
 * Copies both ends of a wire into plain values, so the trace holds no pointer to pin or module.
 */
#include "engine/FeedbackTrace.h"

#include "engine/UPlug.h"
#include "engine/ug_base.h"

feedbackPin::feedbackPin(UPlug* pin)
{
    // A null pin keeps both numbers at -1.
    if (!pin)
        return;
    pinIndex = pin->getPlugIndex();
    if (ug_base* module = pin->UG())
    {
        moduleHandle = module->Handle();
        debugName = module->DebugModuleName(false);
    }
}

void FeedbackTrace::AddLine(UPlug* a, UPlug* b)
{
    lines.emplace_back(feedbackPin(a), feedbackPin(b));
    ++count;
}
