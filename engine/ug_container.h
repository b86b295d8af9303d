#pragma once

// The engine module of one container of the DSP patch: it owns the modules
// inside it and makes the hidden service modules (default setter, parameter
// setter, watcher, fan-out) on first request.
//
// This is the part the module base relies on. Voices, MIDI, patch managers and
// the build passes extend it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_base.h"

class ug_container : public ug_base
{
public:
    ug_container();
    /// Deletes the modules it holds. // [thread that builds the graph]
    ~ug_container() override;

    /// A new, empty container. // [thread that builds the graph]
    ug_base* Create() override;
    /// Opens the container module and every module it holds. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Closes every module it holds, then itself. // [audio thread]
    void Close() override;
    /// The parent chain's patch manager (containers with one of their own answer it). // [any thread]
    IDspPatchManager* get_patch_manager() override;

    /// Makes the container the module's parent and takes ownership; returns the module. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);

    /// The hidden "MV Default Setter", made on first use; null when the database has none. // [thread that builds the graph]
    ug_base* GetDefaultSetter();
    /// The hidden "MV Patch Parameter Setter", made on first use; null when the database has none. // [thread that builds the graph]
    ug_base* GetParameterSetter();
    /// The hidden "MV Patch Parameter Watcher", made on first use; null when the database has none. // [thread that builds the graph]
    ug_base* GetParameterWatcher();
    /// The hidden "MV Voice Host Control Fanout", made on first use; null when the database has none. // [thread that builds the graph]
    ug_base* GetVoiceHostControlFanout();

    /// Connects an input pin to the host control that feeds it. // [thread that builds the graph]
    void ConnectHostControl(int hostControl, UPlug* pin);
    /// A summing module for a second wire into an input of that datatype, or null. // [thread that builds the graph]
    ug_base* InsertAdder(EPlugDataType datatype);

    // Voice bookkeeping of the voice events the module base receives (types 1, 13, 21, 22).
    // Voice indexes outside the voice list are ignored.

    /// Suspends a voice at `time`. // [audio thread]
    void suspendVoice(int64_t time, int voice) noexcept;
    /// A voice monitor's streaming state for a voice (2: its output streams). // [audio thread]
    void voiceMonitorState(int64_t time, int voice, int state) noexcept;
    /// A voice monitor's peak level for a voice, then the voice's done check. // [audio thread]
    void voiceLevel(int64_t time, int voice, int state, float peak) noexcept;
    /// A voice's done check. // [audio thread]
    void voiceDoneCheck(int64_t time, int voice) noexcept;

    std::vector<ug_base*> modules; ///< owned

private:
    ug_base* ServiceModule(ug_base*& slot, const wchar_t* id);

    ug_base* defaultSetter_ = nullptr;
    ug_base* parameterSetter_ = nullptr;
    ug_base* parameterWatcher_ = nullptr;
    ug_base* voiceHostControlFanout_ = nullptr;
};
