#include "engine/SortOrder.h"

#include "engine/UPlug.h"
#include "engine/ug_base.h"

namespace
{
constexpr int32_t unnumbered = -1;
constexpr int32_t beingNumbered = -2;

struct OpenLoop
{
    std::unique_ptr<FeedbackTrace> trace;
    ug_base* closesAt = nullptr; ///< the module whose visit the loop came back to
};

/// A loop through this input may be broken here: both ends are feedback modules and the
/// input is the module's first described pin.
bool breaksLoop(const ug_base* module, const UPlug* input, const ug_base* upstream)
{
    return module->isFeedbackModule() && upstream->isFeedbackModule() && input->descriptionIndex == 0;
}

void breakHere(ug_base* module, int& counter)
{
    activateFeedbackModule(module);
    module->sortOrder = ++counter;
}

OpenLoop numberModule(ug_base* module, int& counter)
{
    if (module->sortOrder >= 0)
        return {};
    module->sortOrder = beingNumbered;
    // Breaking a loop cuts a wire of this module: index the lists rather than iterate them.
    for (size_t p = 0; p < module->plugs.size(); ++p)
    {
        UPlug* input = module->plugs[p];
        if (input->Direction != DR_IN)
            continue;
        for (size_t s = 0; s < input->connections.size(); ++s)
        {
            UPlug* source = input->connections[s];
            ug_base* upstream = source->UG();
            if (!upstream)
                continue;
            if (upstream->sortOrder == beingNumbered)
            {
                if (breaksLoop(module, input, upstream))
                {
                    breakHere(module, counter);
                    return {};
                }
                module->sortOrder = unnumbered;
                OpenLoop loop{std::make_unique<FeedbackTrace>(FeedbackTrace::loopWhileSorting), upstream};
                loop.trace->AddLine(input, source);
                if (upstream == module)
                    throw FeedbackTrace(*loop.trace);
                return loop;
            }
            if (upstream->sortOrder == unnumbered)
            {
                OpenLoop loop = numberModule(upstream, counter);
                if (!loop.trace)
                    continue;
                if (breaksLoop(module, input, upstream))
                {
                    // The wire the loop came through is cut too, so the pair stays a delay.
                    breakHere(module, counter);
                    return {};
                }
                module->sortOrder = unnumbered;
                loop.trace->AddLine(input, source);
                if (loop.closesAt == module)
                    throw FeedbackTrace(*loop.trace);
                return loop;
            }
        }
    }
    module->sortOrder = ++counter;
    return {};
}
} // namespace

std::unique_ptr<FeedbackTrace> CalcSortOrder3(ug_base* module, int& counter)
{
    return numberModule(module, counter).trace;
}

void activateFeedbackModule(ug_base* module)
{
    UPlug* input = module ? module->GetPlug(static_cast<int>(0)) : nullptr;
    if (!input || input->connections.empty())
        return;
    UPlug* source = input->connections.front();
    source->DeleteConnectors();
    input->DeleteConnectors();
}
