#pragma once

// One voice of a container: the modules it holds (voice 0 holds every module as
// built from the patch). This form carries what the graph build and the
// container need; note handling, suspension and cloning build on it.

#include <cstdint>
#include <functional>
#include <vector>

class IMvAudioMaster;
class ug_base;
class ug_container;

class Voice
{
public:
    /// Voice state: suspended (modules asleep), playing or idle, muted (being stolen).
    enum State : int32_t
    {
        Suspended = 0,
        Active = 1,
        Muted = 2,
    };

    /// An empty voice of the container. // [thread that builds the graph]
    Voice(ug_container* container, int32_t voiceNumber);
    /// Deletes every module of the voice. // [thread that builds the graph]
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    /// Appends a module (owned from now on); note sources make the voice list polyphonic,
    /// automators set the container's patch automator. Returns the module. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);
    /// Removes a module's entry (not deleted). // [thread that builds the graph]
    void RemoveUG(ug_base* module);
    /// Opens every module in order; polyphonic ones first learn the voice's number when asked. // [render-host or audio thread]
    void Open(IMvAudioMaster* master, bool assignVoiceNumbers);
    /// Closes every module when opened. // [audio thread]
    void Close();
    /// Every module's Resume. // [audio thread]
    void Resume() noexcept;
    /// A suspended voice resumes as an idle voice; others are left alone. // [audio thread]
    void refresh() noexcept;
    /// Appends every module, a nested container's modules before the container itself. // [thread that builds the graph]
    void ExportUgs(std::vector<ug_base*>& list) const;
    /// Sorts the modules by ascending sort order, keeping equal ones in order. // [thread that builds the graph]
    void Sort3();
    /// Each module's SetPPVoiceNumber. // [thread that builds the graph]
    void SetPPVoiceNumber(int32_t voice);
    /// The first module with module flag 0x1 (the IO module), or null. // [thread that builds the graph]
    ug_base* findIoMod() const;
    /// Each module's SetUnusedPlugs2. // [thread that builds the graph]
    void SetUnusedPlugs2();
    /// Each module's ReRoutePlugs. // [thread that builds the graph]
    void ReRouteContainers();
    /// Each module's CloneContainerVoices. // [thread that builds the graph]
    void CloneContainerVoices();
    /// Each module's IterateContainersDepthFirst. // [thread that builds the graph]
    void IterateContainersDepthFirst(std::function<void(ug_container*)>& function);

    std::vector<ug_base*> UGList; ///< owned
    ug_container* container;
    int32_t voiceNumber;
    int32_t state = Active;
    int32_t noteNum = -1;
    bool opened = false;
};
