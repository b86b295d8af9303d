#pragma once

// Small engine modules for the tests: one that records what reaches it, and a
// stand-in for the default setter the containers create.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "registry/UgDatabase.h"

namespace enginetest
{

/// Records handled events, pin hooks and process calls.
class RecordingModule : public ug_base
{
public:
    struct Handled
    {
        int32_t type;
        int32_t pin;
        int64_t time;
    };
    struct Hook
    {
        int pin;
        state_type state;
        int64_t time;
        std::vector<float> floatInputs; ///< every float input's variable at the hook
    };
    struct Run
    {
        int offset;
        int frames;
    };

    RecordingModule() { SetProcessFunction(&RecordingModule::process); }

    ug_base* Create() override { return new RecordingModule; }

    void HandleEvent(MorvalentEvent* e) noexcept override
    {
        handled.push_back({e->eventType, e->parm1, e->timeStamp});
        ug_base::HandleEvent(e);
    }

    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override
    {
        Hook hook{pin->getPlugIndex(), state, time, {}};
        for (UPlug* p : plugs)
        {
            if (p->DataType == DT_FLOAT && p->Direction == DR_IN && p->valueVariable)
                hook.floatInputs.push_back(*p->Value<float>());
        }
        hooks.push_back(hook);
    }

    void process(int offset, int frames) noexcept { runs.push_back({offset, frames}); }

    /// Adds a pin with storage of its own.
    UPlug* AddPin(EDirection direction, EPlugDataType datatype)
    {
        auto* pin = new UPlug(this, direction, datatype);
        AddPlug(pin);
        pin->CreateBuffer();
        return pin;
    }

    void delayedCall() noexcept { handled.push_back({-17, -1, sampleClock}); }

    std::vector<Handled> handled;
    std::vector<Hook> hooks;
    std::vector<Run> runs;
};

/// Stands in for "MV Default Setter": sends the defaults set before the graph ran in its first block, then sleeps.
class StandInDefaultSetter : public ug_base
{
public:
    StandInDefaultSetter() { flags = UgFlags::DEFAULT_SETTER | UgFlags::POLYPHONIC_AGGREGATOR | UgFlags::TIED_PINS; }
    ug_base* Create() override { return new StandInDefaultSetter; }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&ug_base::process_sleep);
        RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
    }
};

/// Registers the stand-in default setter once in the process's module database.
inline void RegisterStandInDefaultSetter()
{
    static const bool registered = [] {
        if (!CModuleFactory::Instance()->GetById(L"MV Default Setter"))
        {
            ModuleFactory_RegisterModule(L"MV Default Setter", L"Default Setter", L"Debug", nullptr,
                                         []() -> ug_base* { return new StandInDefaultSetter; }, 0);
        }
        return true;
    }();
    (void)registered;
}

} // namespace enginetest
