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

OpenLoop numberModule(ug_base* module, int& counter)
{
    if (module->sortOrder >= 0)
        return {};
    module->sortOrder = beingNumbered;
    for (UPlug* input : module->plugs)
    {
        if (input->Direction != DR_IN)
            continue;
        for (UPlug* source : input->connections)
        {
            ug_base* upstream = source->UG();
            if (!upstream)
                continue;
            if (upstream->sortOrder == beingNumbered)
            {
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
                if (loop.trace)
                {
                    module->sortOrder = unnumbered;
                    loop.trace->AddLine(input, source);
                    if (loop.closesAt == module)
                        throw FeedbackTrace(*loop.trace);
                    return loop;
                }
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
