#pragma once

// One voice of a container: the modules that play one note. Voice 0 is the
// prototype and never plays; in a container with a cloned note source voices 1
// and up are cloned from voice 1 and are handed out to notes by the voice list.

#include <cstdint>
#include <functional>
#include <vector>

class CUGLookupList;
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

    /// Note-off time while the note is held.
    static constexpr int64_t held = INT64_MAX;

    /// An empty voice of the container. // [thread that builds the graph]
    Voice(ug_container* container, int32_t voiceNumber);
    /// Deletes every module of the voice. // [thread that builds the graph]
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Building

    /// Appends a module (owned from now on); note sources make the voice list polyphonic,
    /// automators set the container's patch automator. Returns the module. // [thread that builds the graph]
    ug_base* AddUG(ug_base* module);
    /// Removes a module's entry (not deleted). // [thread that builds the graph]
    void RemoveUG(ug_base* module);
    /// Takes every polyphonic module of `source`, in order; monophonic ones stay. // [thread that builds the graph]
    void MoveFrom(Voice* source);
    /// Clones the prototype voice's modules and their wiring into this voice. // [thread that builds the graph]
    void CloneFrom(Voice* prototype);
    /// Clones each module of the prototype voice that agrees to be cloned, recording it in the list. // [thread that builds the graph]
    void CloneUGsFrom(Voice* prototype, CUGLookupList& list);
    /// Re-makes the prototype voice's connections between the clones (and the shared modules). // [thread that builds the graph]
    void CloneConnectorsFrom(Voice* prototype, CUGLookupList& list);
    /// Copies every module of `source` for another master into this voice and maps each in the list; the
    /// wiring follows once every copy is mapped. // [thread that builds the graph]
    void CopyFrom(IMvAudioMaster* master, ug_container* container, Voice* source, CUGLookupList& list);
    /// Marks the polyphonic modules; in a voice container sets up the voice adders and the voice monitor. // [thread that builds the graph]
    void PolyphonicSetup();
    /// Each module's InsertVoiceAdders. // [thread that builds the graph]
    void SetUpVoiceAdders();
    /// Wires the voice's outgoing audio into a "VoiceMonitor"; end-of-chain mode watches where the
    /// polyphonic chain ends. // [thread that builds the graph]
    void SetUpNoteMonitor(bool endOfChain);
    /// Opens every module in order; polyphonic ones first learn the voice's number when asked. // [render-host or audio thread]
    void Open(IMvAudioMaster* master, bool assignVoiceNumbers);
    /// Closes every module when opened. // [audio thread]
    void Close();
    /// Appends every module, a nested container's modules before the container itself. // [thread that builds the graph]
    void ExportUgs(std::vector<ug_base*>& list) const;
    /// Sorts the modules by ascending sort order, keeping equal ones in order. // [thread that builds the graph]
    void Sort3();
    /// Nothing to check. // [thread that builds the graph]
    void CheckSortOrder() {}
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

    // Running

    /// Starts a note: held, playing, resumed when it was suspended. // [audio thread]
    void activate(int64_t time, int32_t noteId) noexcept;
    /// The note is released at `time`. // [audio thread]
    void deactivate(int64_t time) noexcept { NoteOffTime = time; }
    /// The note is released at `time`. // [audio thread]
    void NoteOff(int64_t time) noexcept { NoteOffTime = time; }
    /// Stolen: muted and released at `time`. // [audio thread]
    void NoteMute(int64_t time) noexcept
    {
        state = Muted;
        NoteOffTime = time;
    }
    /// Gives the voice another note id. // [audio thread]
    void reassignVoiceId(int32_t noteId) noexcept { noteNum = noteId; }
    /// Every module's Resume. // [audio thread]
    void Resume() noexcept;
    /// A suspended voice resumes as an idle voice; others are left alone. // [audio thread]
    void refresh() noexcept;
    /// Puts a released voice's modules to sleep (watchers excepted). // [audio thread]
    void Suspend2(int64_t time) noexcept;
    /// Suspends the voice once it has been silent and released for a block, unless a pedal holds it. // [audio thread]
    void DoneCheck(int64_t time) noexcept;
    /// Idle: active without a note; counts as free. // [audio thread]
    bool isIdle() const noexcept { return state == Active && noteNum == -1; }
    /// Suspended, or active and idle. // [audio thread]
    bool isAvailable() const noexcept { return state == Suspended || isIdle(); }
    /// Whether the note is still held. // [audio thread]
    bool isHeld() const noexcept { return NoteOffTime == held; }

    std::vector<ug_base*> UGList; ///< owned
    ug_container* container;
    IMvAudioMaster* audioMaster = nullptr;
    int64_t NoteOffTime = -1;
    int64_t NoteOnTime = 0;
    int64_t silentSince = INT64_MAX;
    int32_t voiceNumber;
    int32_t state = Active;
    int32_t noteNum = -1;
    float peakLevel = 0.0f;
    float activeLevel = 0.0f;
    bool sostenutoHeld = false;
    bool opened = false;
};
