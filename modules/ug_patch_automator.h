#pragma once

// "MV Patch Automator": a container's link to the outside of the audio graph.
// MIDI on its channel goes to the container's parameter set; the top-level one
// services the GUI-to-engine ring about 60 times a second; with a timing
// parameter it turns the host's transport into the "Time/..." host controls.

#include <cstdint>
#include <vector>

#include "engine/HostControlRouting.h"
#include "engine/IPatchAutomator.h"
#include "modules/ug_midi_device.h"

class DspPatchManager;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_patch_automator();

class ug_patch_automator : public ug_midi_device, public IPatchAutomator, public IMidiChannelListener
{
public:
    /// Marks the module an automator (flag 0x2000). // [thread that builds the graph]
    ug_patch_automator();

    /// A new automator (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// The MIDI device's pins, then "MIDI Out", "Hidden Output", "Send All On Patch Change". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Registers with the master, announces the parameters; the top level starts the queue service. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Queue-service ticks; everything else is MIDI for the channel filter. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;

    void setMidiChannel(int32_t channel) override { channel_ = static_cast<int16_t>(channel); }
    void setTempoTransmit() noexcept override { tempoTransmit_ = true; }
    void UpdateTempo(const my_VstTimeInfo* timeInfo) noexcept override;

    /// Samples between two queue services; 0 when this automator does not service it. // [audio thread]
    int32_t period() const noexcept { return period_; }
    /// The running song position in quarter notes. // [audio thread]
    double songPosition() const noexcept { return songPosition_; }
    /// Samples between services: whole blocks, about 60 services a second, at least one block. // [any thread]
    static int32_t servicePeriod(float sampleRate, int32_t blockSize) noexcept;

    /// Advances the song position while the transport plays. // [audio thread]
    void process_timing(int bufferOffset, int sampleFrames) noexcept;

protected:
    void OnMidiData(int32_t size, const uint8_t* data) noexcept override;

private:
    DspPatchManager* patchManager() const noexcept;
    void sendFloat(int64_t time, int32_t code, float value) noexcept;
    void UpdateSongPosition(double at, double value) noexcept;

    bool sendAllOnPatchChange_ = false;
    int32_t period_ = 0;
    bool tempoTransmit_ = false;
    double ppqPerSample_ = 0.0;
    int32_t lastWholeBeat_ = -99;
    double songPosition_ = 0.0;
    double lastTempo_ = 0.0;
    double lastBarStart_ = 0.0;
    double cycleStart_ = 0.0;
    double cycleEnd_ = 0.0;
    int32_t lastNumerator_ = 0;
    int32_t lastDenominator_ = 0;
    int32_t lastPlaying_ = 0;
};
