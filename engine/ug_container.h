#pragma once

// The engine module of one container of the DSP patch. It owns the modules
// inside it, kept in voices (voice 0 holds every module as built; a container
// with a cloned note source moves its voice modules into cloned voices), holds the
// container's parameter set when it has its own, makes the hidden service
// modules on first request, routes host-control pins and patch cables, and runs
// the passes that finish a graph build. It does no signal processing itself:
// its pins are proxies tied to the IO module's pins inside and are re-routed
// away before the graph runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DspPatchXml.h"
#include "engine/VoiceList.h"
#include "engine/ug_base.h"
#include "modules/midi_2_0/MidiConverter2.h"

class IDspPatchManager;
class TiXmlElement;
class UPlug;
struct VoiceControlState;

/// Link anchor of the file that registers "Container"; see EngineModules.cpp.
void mv_static_library_init_ug_container();

class ug_container : public VoiceList, public ug_base
{
public:
    /// Voice 0, sleeping process function, no parameter set. // [thread that builds the graph]
    ug_container();
    /// Deletes the voices (and so every module) and the own parameter set. // [thread that builds the graph]
    ~ug_container() override;

    /// A new container as a module-base pointer (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();

    // Overrides of the module base

    ug_base* Create() override;
    /// The module base's set-up, then "Polyphonic" (exactly 1 makes a voice container). // [thread that builds the graph]
    void Setup(IMvAudioMaster* master, TiXmlElement* element) override;
    /// Sums the container module's CPU. // [audio thread]
    void OnCpuMeasure(float blocks) noexcept override;
    /// The module base's, then every module of every voice; returns the module base's. // [thread that builds the graph]
    int calcDelayCompensation() override;
    /// Joins the run list, registers as CPU parent, opens the voices and starts the own parameters. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Closes the voices, then the module base. // [audio thread]
    void Close() override;
    /// The module base's handling, then "setc" (the MIDI channel of the automators). // [audio thread]
    void OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload) override;
    /// The module base's, then every voice's. // [thread that builds the graph]
    void SetPPVoiceNumber(int voice) override;
    /// Nested containers' voices, then this container's. // [thread that builds the graph]
    void CloneContainerVoices() override;
    /// The own parameter set (or, for a copy, that of the container it was copied from), else the
    /// parent chain's. // [any thread]
    IDspPatchManager* get_patch_manager() override;
    /// A copy for another master (an oversampler's voice): every voice with all its modules, nested
    /// containers copied whole; the copy shares this container's own parameter set. Its contents are
    /// wired by CopyContentConnectorsFrom once every copy is mapped in `list`. // [thread that builds the graph]
    ug_base* Copy(IMvAudioMaster* master, CUGLookupList& list) override;
    /// Wires the copied contents as those of `source` are wired, nested copies too, and ties this
    /// container's pins to the copies of the inner pins `source`'s pins are tied to. // [thread that builds the graph]
    void CopyContentConnectorsFrom(ug_container* source, CUGLookupList& list);
    /// Children (in voice and module order) before this container. // [thread that builds the graph]
    void IterateContainersDepthFirst(std::function<void(ug_container*)>& function) override;
    /// Re-routes nested containers, marks polyphonic paths, then takes this container's pins out of the path. // [thread that builds the graph]
    void ReRoutePlugs() override;

    // Set-up

    /// Sets the voice list's polyphonic flag. // [thread that builds the graph]
    void SetContainerPolyphonic() { VoiceList::SetContainerPolyphonic(); }
    /// The container becomes its own patch-manager owner and reads its parameter set with the last matching preset state. // [thread that builds the graph]
    void SetupPatchManager(TiXmlElement* patchManager, const dsp_patch::PresetStates& presets);
    /// Creates the parameter set, reads "MidiChannel" and the parameters, then applies the preset state. // [thread that builds the graph]
    void BuildPatchManager(TiXmlElement* patchManager, const std::string* presetState);
    /// Takes ownership of a parameter set. // [thread that builds the graph]
    void setPatchManager(IDspPatchManager* manager);
    /// Whether the container has a parameter set of its own, or shares that of the container it
    /// was copied from. // [any thread]
    bool has_own_patch_manager() const { return ownPatchManager_ != nullptr || copiedPatchManager_ != nullptr; }
    /// Makes the container the module's parent and adds it to the last voice; returns it. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);
    /// The same into a given voice. // [thread that builds the graph]
    ug_base* AddUG(Voice* voice, ug_base* module);
    /// Called by a voice for each module it takes: note sources and automators; throws MvException
    /// (code 2) for a cloned note source inside a container whose ancestor has one. // [thread that builds the graph]
    void onModuleAdded(ug_base* module);

    // Hidden service modules, made on first request; null when the database lacks the kind.

    ug_base* GetParameterSetter();          ///< "MV Patch Parameter Setter" [thread that builds the graph]
    ug_base* GetParameterSetterSecondary(); ///< a second "MV Patch Parameter Setter" [thread that builds the graph]
    ug_base* GetVoiceHostControlFanout();   ///< "MV Voice Host Control Fanout" [thread that builds the graph]
    ug_base* GetParameterWatcher();         ///< "MV Patch Parameter Watcher" [thread that builds the graph]
    ug_base* GetDefaultSetter();            ///< "MV Default Setter" [thread that builds the graph]
    /// The fan-out when it has been made, else null; never makes one. // [audio thread]
    ug_base* voiceHostControlFanout() const noexcept { return voiceHostControlFanout_; }

    /// The patch automator and its output, when the kinds exist. // [thread that builds the graph]
    void BuildAutomationModules();
    /// A "Float Adder2" for audio, added to this container; null for other datatypes. // [thread that builds the graph]
    ug_base* InsertAdder(EPlugDataType datatype);
    /// Routes the nearest patch automator's MIDI to an input pin, through the containers in between. // [thread that builds the graph]
    void RouteDummyPinToPatchAutomator(UPlug* pin);
    /// Connects an input pin to the host control that feeds it. // [thread that builds the graph]
    void ConnectHostControl(int hostControl, UPlug* pin);
    /// Turns the user's patch cables (host control "PatchCables") into connections through one-block delays. // [thread that builds the graph]
    void ConnectPatchCables();

    // Queries

    /// A time of `target` in this container's master clock chain. // [audio thread]
    int64_t CalculateOversampledTimestamp(ug_container* target, int64_t time);
    /// True for this container and its ancestors. // [any thread]
    bool belongsTo(const ug_container* container) const;
    /// The nearest polyphonic container (this or an ancestor), else the outermost one reached. // [any thread]
    ug_container* getVoiceControlContainer();
    /// The patch automator module, or null. // [any thread]
    ug_base* patchAutomator() const { return patchAutomator_; }
    /// The automator output module, or null. // [any thread]
    ug_base* automatorOutput() const { return automatorOutput_; }
    /// Whether a legacy note source drives the voices: inserted voice mutes run in legacy mode. // [any thread]
    bool legacyVoiceMutes() const { return legacyVoiceMutes_; }

    // Running

    /// Refreshes the next voice of the sweep (one call every four blocks). // [audio thread]
    void DoVoiceRefresh() noexcept;
    /// The index of the voice last visited by the sweep; -1 before the first. // [audio thread]
    int32_t voiceRefreshIndex() const noexcept { return voiceRefreshIndex_; }

    // MIDI

    /// MIDI of a MIDI-to-voice module with its tuning state: tuning messages retune keys, everything
    /// else becomes MIDI 2.0 for dispatchMidi2. Ignored unless the container is polyphonic. // [audio thread]
    void OnMidi(VoiceControlState* state, int64_t time, const uint8_t* data, int32_t size);
    /// One MIDI 2.0 channel-voice packet to notes, voice values and host controls; ignored outside
    /// OnMidi. // [audio thread]
    void dispatchMidi2(int64_t time, const vorn::midi::message_view& packet);

    // Finishing a build

    /// A module of kind `id` built from the database, added to `owner` and set up without a patch entry; null
    /// when the kind is missing or builds nothing. // [thread that builds the graph]
    static ug_base* CreateHelper(const std::wstring& id, ug_container* owner);

    /// Unconnected-pin pass of every module of voice 0. // [thread that builds the graph]
    void SetUnusedPlugs2();
    /// Module latencies from the shell, then the latency passes (root container). // [thread that builds the graph]
    void setupDelayCompensation();
    /// Per-container finishing after its modules and wires exist. // [thread that builds the graph]
    void PostBuildStuff(bool setUnusedPins);
    /// Once on the root after every container's PostBuildStuff: latency, voices, sort order. // [thread that builds the graph]
    void PostBuildStuff_pass2();
    /// Numbers every module of the container (recursively) in processing order; throws a FeedbackTrace on a loop. // [thread that builds the graph]
    void SortOrderSetup3(int& counter);
    /// Hands parameter-setter connections upstream of MIDI redirectors and automators to the secondary setter. // [thread that builds the graph]
    void SetupSecondaryPatchParameterSetter();

    // Voice events the module base receives (types 13, 21, 22; type 1 is VoiceList::suspendVoice);
    // indexes outside the list are ignored.

    using VoiceList::suspendVoice;
    void voiceMonitorState(int64_t time, int voice, int state) noexcept;      ///< [audio thread]
    void voiceLevel(int64_t time, int voice, int state, float peak) noexcept; ///< [audio thread]
    void voiceDoneCheck(int64_t time, int voice) noexcept;                    ///< [audio thread]

private:
    ug_base* ServiceModule(ug_base*& slot, const wchar_t* id);
    ug_container* outerContainer() const;

    ug_base* patchAutomator_ = nullptr;
    ug_base* automatorOutput_ = nullptr;
    std::unique_ptr<IDspPatchManager> ownPatchManager_;
    /// A copy's parameter set: the original's own, not owned here.
    IDspPatchManager* copiedPatchManager_ = nullptr;
    ug_base* parameterSetter_ = nullptr;
    ug_base* parameterSetterSecondary_ = nullptr;
    ug_base* voiceHostControlFanout_ = nullptr;
    ug_base* parameterWatcher_ = nullptr;
    ug_base* defaultSetter_ = nullptr;
    int32_t voiceRefreshIndex_ = -1;
    bool legacyVoiceMutes_ = false;
    VoiceControlState* currentVoiceControlState_ = nullptr;

    void applyTuningDump(VoiceControlState* state, int64_t time, const uint8_t* data, int32_t size);
    void retuneKey(VoiceControlState* state, int64_t time, int32_t key, uint32_t tuning, bool notify);
    void sendToVoice(int32_t hostControl, int64_t time, int32_t note, float value) noexcept;
    void sendToAll(int32_t hostControl, int64_t time, float value) noexcept;

    vorn::midi_2_0::MidiConverter2 midiConverter_;
    int64_t midiTime_ = 0; // the converter's time stamps are offsets from this
    vorn::midi_2_0::Sink midiSink_ = [this](const vorn::midi::message_view& packet, int32_t offset) {
        dispatchMidi2(midiTime_ + offset, packet);
    };
};
