#pragma once

// The voices of a container and everything that turns notes into voices:
// allocation and stealing, the mono modes with their note priorities, glide,
// waiting notes, the hold and sostenuto pedals, and the per-voice host-control
// pins on which each voice's gate, pitch, velocity and trigger are sent.
//
// Note ids and keys index 128-entry tables: the entry points ignore anything
// outside 0 … 127, and voice indexes outside the list.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Voice.h"
#include "engine/hasMidiTuning.h"

class IMvAudioMaster;
class UPlug;
class ug_base;
class ug_container;

/// The pins bound to one voice host control.
class HostVoiceControl
{
public:
    /// Marks the pin per-voice and appends it. // [thread that builds the graph]
    void ConnectPin(UPlug* pin);
    /// To the pins of voice `voice` only. // [audio thread]
    void sendValue(int64_t time, ug_container* container, int32_t voice, int32_t size, const void* data) noexcept;
    /// To every pin. // [audio thread]
    void sendMonoValue(int64_t time, ug_container* container, int32_t size, const void* data) noexcept;
    /// Whether any pin is bound. // [any thread]
    bool empty() const noexcept { return pins_.empty(); }

private:
    static int64_t pinTime(UPlug* pin, ug_container* container, int64_t time) noexcept;
    std::vector<UPlug*> pins_;
};

class VoiceList : public std::vector<Voice*>, public hasMidiTuning
{
public:
    /// Most voices that may play at once.
    static constexpr int32_t maxPolyphony = 128;
    /// Most voices kept in reserve.
    static constexpr int32_t maxReserve = 32;
    /// Allocation-mode bit of the container's own mode: no voice refresh sweep.
    static constexpr int32_t noVoiceRefreshBit = 0x80000;
    /// Number of keys and note ids.
    static constexpr int32_t keyCount = hasMidiTuning::keyCount;
    /// Host-control ids below this may be direct-path ones.
    static constexpr int32_t directPathIds = 63;

    /// One note that still needs a voice.
    struct WaitingNote
    {
        int32_t noteId;
        int32_t voiceIndex; ///< -1: allocate one
        int64_t time;
        bool stealAllowed;
    };

    /// Owned by `container` (the container is this list). // [thread that builds the graph]
    explicit VoiceList(ug_container* container);
    /// Deletes every voice. // [thread that builds the graph]
    ~VoiceList();
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    // Building

    /// AddUG on the last voice. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);
    /// Makes the voices of a container with a cloned note source from voice 0. // [thread that builds the graph]
    void CloneVoices();
    /// Opens every voice in order. // [render-host or audio thread]
    void OpenAll(IMvAudioMaster* master, bool assignVoiceNumbers);
    /// Closes every voice. // [audio thread]
    void CloseAll();
    /// Every module of every voice, nested containers' modules before the container. // [thread that builds the graph]
    void ExportUgs(std::vector<ug_base*>& list) const;
    /// Sort3 on every voice. // [thread that builds the graph]
    void SortAll3();
    /// ReRoutePlugs of every module of every voice. // [thread that builds the graph]
    void ReRouteContainers();
    /// Binds a pin to voice host control 11, 12 or another direct-path id; others are ignored. // [thread that builds the graph]
    void ConnectVoiceHostControl(int32_t hostControl, UPlug* pin);

    // Settings

    /// Polyphony, limited to 0 … 128; a lower count releases every note of an open container. // [thread that builds the graph, audio thread]
    void setVoiceCount(int32_t count);
    /// Reserve voices, limited to 0 … 32. // [thread that builds the graph, audio thread]
    void setVoiceReserveCount(int32_t count);
    /// Whether an allocation mode word selects a mono mode. // [any thread]
    static bool isMono(int32_t mode) noexcept;
    /// The voices that may play at once. // [any thread]
    int32_t getVoiceCount() const { return polyphony_; }
    /// The reserve. // [any thread]
    int32_t voiceReserveCount() const { return reserve_; }
    /// Voices other than the prototype voice 0. // [any thread]
    int32_t getPhysicalVoiceCount() const { return static_cast<int32_t>(size()) - 1; }
    /// Makes the list polyphonic. // [thread that builds the graph]
    void SetContainerPolyphonic() { polyphonic_ = true; }
    /// Whether the container is a voice container. // [any thread]
    bool isPolyphonic() const { return polyphonic_; }
    /// Whether a cloned note source drives the voices. // [any thread]
    bool hasClonedNoteSource() const { return clonedSource_; }
    /// The container's own voice-allocation mode word ("VoiceAllocationMode"); 0 (soft steal) while unset. // [any thread]
    int32_t voiceAllocationMode() const { return allocationMode_ == -1 ? 0 : allocationMode_; }
    /// Sets the container's own voice-allocation mode word. // [audio thread]
    void setVoiceAllocationMode(int32_t mode) { allocationMode_ = mode; }
    /// The note source's mode word; -1 uses the container's. // [thread that builds the graph, audio thread]
    void setModeOverride(int32_t mode) noexcept { modeOverride_ = mode; }
    /// Host control 14 (allocation mode, int32) and 40 (portamento, float); others are ignored. // [audio thread]
    void OnVoiceControlChanged(int32_t hostControl, int32_t voice, const void* data) noexcept;
    /// Last note-on velocity of a key, 0 … 1. // [audio thread]
    void setVelocity(int32_t key, float velocity) noexcept;

    // Notes

    /// A note-on: finds (or waits for) a voice; voice index -1 allocates. // [audio thread]
    void VoiceAllocationNoteOn(int64_t time, int32_t noteId, int32_t voiceIndex) noexcept;
    /// A note-off; in the mono modes another held key may take over. // [audio thread]
    void VoiceAllocationNoteOff(int64_t time, int32_t noteId) noexcept;
    /// Releases the voices of a note; a negative id releases every voice. // [audio thread]
    void NoteOff(int64_t time, int32_t noteId) noexcept;
    /// Mutes and releases the voices of a note at once. // [audio thread]
    void killVoice(int64_t time, int32_t noteId) noexcept;
    /// Plays the waiting notes for which a voice can be found. // [audio thread]
    void PlayWaitingNotes(int64_t time) noexcept;
    /// The hold pedal, 0 … 1. // [audio thread]
    void OnHoldPedalChange(int64_t time, float value) noexcept;
    /// The sostenuto pedal holds the voices whose notes are held when it goes down. // [audio thread]
    void OnSostenutoPedalChange(bool down, int64_t time) noexcept;
    /// The voice that plays a note: a held one first, else the most recently released; null for none. // [audio thread]
    Voice* GetVoice(int32_t noteId) noexcept;
    /// Sends a direct-path host-control value: per-voice ones to that voice, others to all. // [audio thread]
    void sendDirectPathValue(int32_t hostControl, int64_t time, int32_t voice, int32_t size,
                             const void* data) noexcept;

    // Voice events

    /// Suspends a released voice (indexes outside 1 … N are ignored) and lets waiting notes play. // [audio thread]
    void suspendVoice(int64_t time, int32_t voice) noexcept;
    /// Queues the playing of waiting notes on the fan-out. // [audio thread]
    void OnVoiceSuspended(int64_t time) noexcept;

    // State, read by the container and tests. // [audio thread]
    int32_t lastNote() const noexcept { return lastNote_; }
    bool holdPedal() const noexcept { return holdPedal_; }
    bool sostenutoPedal() const noexcept { return sostenutoPedal_; }
    size_t waitingCount() const noexcept { return waiting_.size(); }
    float glidePitch() const noexcept { return glidePitch_; }
    float glideRate() const noexcept { return glideRate_; }

protected:
    bool clonedSource_ = false;

private:
    // A container whose own mode was never set plays polyphonically (soft steal): -1 read as a
    // mode word would have every mono bit set.
    int32_t mode() const noexcept { return modeOverride_ == -1 ? voiceAllocationMode() : modeOverride_; }
    static bool isLegato(int32_t mode) noexcept;
    static bool isValidKey(int32_t key) noexcept { return key >= 0 && key < keyCount; }
    IMvAudioMaster* master() const noexcept;
    int32_t voiceCount() const noexcept { return static_cast<int32_t>(size()); }

    Voice* allocateVoice(int64_t time, int32_t noteId, int32_t mode, bool stealAllowed) noexcept;
    bool AttemptNoteOn(int64_t time, int32_t noteId, int32_t voiceIndex, bool stealAllowed) noexcept;
    void DoNoteOn(int64_t time, Voice* voice, int32_t noteId, bool retrigger, bool keysOverlap) noexcept;
    void DoNoteOff(int64_t time, Voice* voice, float level) noexcept;
    void SetVoiceParameters(int64_t time, Voice* voice, float level, int32_t noteId) noexcept;
    void stealVoice(int64_t time, Voice* voice, float level) noexcept;
    void playAfterRelease(int64_t time, int32_t key) noexcept;
    void releaseByPriority(int64_t time, int32_t releasedKey) noexcept;
    void sendFloat(int32_t hostControl, int64_t time, Voice* voice, float value) noexcept;
    void setKeyDown(int32_t key, bool down) noexcept;
    void removeWaiting(int32_t key) noexcept;

    ug_container* owner_;
    std::array<float, keyCount> velocity_{};
    std::array<uint8_t, keyCount> keyHeld_{};
    std::array<uint8_t, keyCount> noteWaiting_{};
    std::array<uint8_t, 16> recentKeys_{};
    std::vector<WaitingNote> waiting_;
    HostVoiceControl activePins_;
    HostVoiceControl voiceIdPins_;
    std::array<HostVoiceControl, directPathIds> directPathPins_;
    int64_t glideStartTime_ = 0;
    int32_t allocationMode_ = -1;
    int32_t modeOverride_ = -1;
    int32_t polyphony_ = 8;
    int32_t reserve_ = 3;
    int32_t lastNote_ = -1;
    int32_t recentPosition_ = -1;
    int32_t roundRobin_ = 0;
    int32_t heldKeys_ = 0;
    float portamento_ = 0.0f;
    float triggerCount_ = 0.0f;
    float glidePitch_ = -1000.0f;
    float glideRate_ = 0.0f;
    float glideTarget_ = 0.0f;
    bool polyphonic_ = false;
    bool holdPedal_ = false;
    bool sostenutoPedal_ = false;
};
