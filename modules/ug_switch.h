#pragma once

// The switches: "Switch (1->Many)" routes its input to the output its choice
// names and silences the others; "Switch (Many->1)" passes the chosen one of
// its inputs. A choice past either end picks the nearest pin. Both stream
// while the routed signal streams and sleep a block after it settles.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_switch();

/// The pin position a choice selects among `count` pins: held to 0 .. count - 1.
int32_t SwitchPosition(int16_t choice, int32_t count) noexcept;

class ug_switch : public ug_base
{
public:
    enum Pin : int
    {
        PN_CHOICE = 0,
        PN_INPUT,
        PN_FIRST_OUTPUT,
    };

    ug_switch();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Counts the outputs; each will be cleared once. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A new choice or input state. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Deselected outputs are cleared again after waking. // [audio thread]
    void Resume() noexcept override;

    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    void sub_process2(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

    int16_t choice = 0;

private:
    void OnNewSetting() noexcept;
    /// Writes zeros to the deselected outputs still to clear; true when none is left. // [audio thread]
    bool ClearDeselected(int bufferOffset, int sampleFrames) noexcept;
    void CopyInput(int bufferOffset, int sampleFrames) noexcept;

    std::vector<int32_t> clearCountdowns_; ///< samples of zeros still owed, per output
    UPlug* currentOut_ = nullptr;
    float* currentBuffer_ = nullptr;
    float* inputBuffer_ = nullptr;
    state_type inputState_ = ST_STATIC;
    int32_t currentIndex_ = -1; ///< pin index of the current output
    int32_t outputCount_ = 0;
};

class ug_switch2 : public ug_base
{
public:
    enum Pin : int
    {
        PN_CHOICE = 0,
        PN_OUTPUT,
        PN_FIRST_INPUT,
    };

    ug_switch2();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Counts the inputs and selects one. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A new choice or input state. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_no_inputs(int bufferOffset, int sampleFrames) noexcept;

    int16_t choice = 0;

private:
    void OnNewSetting() noexcept;
    void OnOutStatChanged() noexcept;
    void CountDown(int sampleFrames) noexcept;

    std::vector<state_type> inputStates_;
    UPlug* currentInput_ = nullptr;
    float* outputBuffer_ = nullptr;
    int32_t selected_ = -1;
    int32_t inputCount_ = 0;
};
