#pragma once

// The voices of a container and the settings that say how many may play. This
// form carries what the graph build and the container need (voice 0, the
// polyphonic flag, polyphony and reserve, the allocation mode); note
// allocation and voice cloning build on it.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Voice.h"

class IMvAudioMaster;
class ug_base;
class ug_container;

class VoiceList : public std::vector<Voice*>
{
public:
    /// Most voices that may play at once.
    static constexpr int32_t maxPolyphony = 128;
    /// Most voices kept in reserve.
    static constexpr int32_t maxReserve = 32;
    /// Allocation-mode bit of the container's own mode: no voice refresh sweep.
    static constexpr int32_t noVoiceRefreshBit = 0x80000;

    VoiceList() = default;
    /// Deletes every voice. // [thread that builds the graph]
    ~VoiceList();
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    /// AddUG on the last voice. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);
    /// Polyphony, limited to 0 … 128. // [thread that builds the graph, audio thread]
    void setVoiceCount(int32_t count);
    /// Reserve voices, limited to 0 … 32. // [thread that builds the graph, audio thread]
    void setVoiceReserveCount(int32_t count);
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
    /// The container's own voice-allocation mode word ("VoiceAllocationMode"). // [any thread]
    int32_t voiceAllocationMode() const { return allocationMode_; }
    /// Sets the container's own voice-allocation mode word. // [audio thread]
    void setVoiceAllocationMode(int32_t mode) { allocationMode_ = mode; }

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
    /// Makes the voices of a polyphonic container from voice 0; nothing until voice cloning exists. // [thread that builds the graph]
    void CloneVoices();

private:
    bool polyphonic_ = false;
    int32_t polyphony_ = 6;
    int32_t reserve_ = 3;
    int32_t allocationMode_ = 0;
};
