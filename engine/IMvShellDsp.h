#pragma once

// What the audio master asks of its host: the queues, restarts, latencies, file
// names, message boxes and the live I/O modules. The engine runtime implements it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/RawView.h"

namespace vorn::hosting
{
class IWriteableQue;
class QueClient;
} // namespace vorn::hosting

class ISpecialIoModule;

/// Module handle times 2^32 plus pin index, to the pin's new default text (UTF-8).
using PinDefaultChanges = std::unordered_map<int64_t, std::string>;

class IMvShellDsp
{
public:
    /// The engine-to-GUI queue writer. // [audio thread]
    virtual vorn::hosting::IWriteableQue* MessageQueToGui() = 0;
    /// Delivers the complete GUI-to-engine messages to the audio master. // [audio thread]
    virtual void ServiceDspRingBuffers() = 0;
    /// Lets waiting engine-side senders write at most `budget` bytes. // [audio thread]
    virtual void ServiceDspWaiters2(int budget) = 0;
    /// Sends the client's record now, or puts it in the waiting list. // [audio thread]
    virtual void RequestQue(vorn::hosting::QueClient* client, bool immediate) = 0;
    /// A patch automator wants the host's tempo. // [thread that builds the graph]
    virtual void NeedTempo() = 0;
    /// The full path of a file that a module names. // [any thread]
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) = 0;
    /// The default folder for files of that extension. // [any thread]
    virtual std::wstring getDefaultPath(const std::wstring& extension) = 0;
    /// Asks for a rebuild of the engine. // [audio thread]
    virtual void DoAsyncRestart() = 0;
    /// Saving the state found the engine stalled. // [GUI thread]
    virtual void OnSaveStateDspStalled() = 0;
    /// The engine has faded out. // [audio thread]
    virtual void OnFadeOutComplete() = 0;
    /// Shows a message box. // [GUI thread]
    virtual void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) = 0;
    /// Module handle to latency in samples; kept across rebuilds. // [thread that builds the graph, audio thread]
    virtual std::unordered_map<int, int>& GetModuleLatencies() = 0;
    /// Pin defaults changed while the engine ran, or null when the host keeps none. // [audio thread]
    virtual PinDefaultChanges* getExtraPinDefaultChanges() { return nullptr; }
    /// Keeps a pin's new default text for the next rebuild (key: handle << 32 | pin index); by default in
    /// getExtraPinDefaultChanges(). False when it could not be kept. // [audio thread]
    virtual bool storePinDefault(int64_t key, std::string_view text) noexcept
    {
        PinDefaultChanges* changes = getExtraPinDefaultChanges();
        if (!changes)
            return false;
        try
        {
            (*changes)[key] = std::string(text);
            return true;
        }
        catch (...)
        {
            return false; // out of memory: a rebuild will not repeat this change
        }
    }
    /// A sound-card or MIDI module announces itself. // [audio thread]
    virtual int RegisterIoModule(ISpecialIoModule* module) = 0;
    /// A parameter changed on the engine side (plug-in form). // [audio thread]
    virtual void onSetParameter(int handle, int field, RawView value, int voice) = 0;
    /// The plug-in's top parameter set ignores program changes from now on. // [audio thread]
    virtual void EnableIgnoreProgramChange() = 0;
    /// True in the editor. // [any thread]
    virtual bool isEditor() = 0;
    /// True while a driver that keeps pace with a sound card runs the engine: file work is done aside,
    /// never in the callback. Offline runs do it in line, so that what they render does not depend on
    /// another thread's timing. // [any thread]
    virtual bool isRealTime() { return false; }
    /// The next run processes deterministically (debug snapshot). // [any thread]
    virtual void SetCancellationMode() = 0;
    /// Forgets the latencies and the patches. // [GUI thread]
    virtual void Clear() = 0;
    /// Ends the run at once and runs the engine again. // [audio thread]
    virtual void DoImmediateRestart() = 0;
    /// True once the run must end. // [any thread]
    virtual bool isProcessingComplete() = 0;

protected:
    ~IMvShellDsp() = default;
};
