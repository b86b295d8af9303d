#pragma once

// What the audio master asks of its host: the queues, restarts, the module
// latency map, file names, message boxes and the live I/O modules. The engine
// runtime implements it; tests use a capturing stand-in.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/RawView.h"

namespace vorn::hosting
{
class IWriteableQue;
class QueClient;
} // namespace vorn::hosting

class ISpecialIoModule;

/// Map from module handle times 2^32 plus pin index to a pin default changed while the engine ran.
using PinDefaultChanges = std::unordered_map<int64_t, std::string>;
/// Map from module handle to latency in samples; kept by the shell across rebuilds.
using ModuleLatencies = std::unordered_map<int32_t, int32_t>;

class IMvShellDsp
{
public:
    /// The engine-to-GUI queue writer. // [audio thread]
    virtual vorn::hosting::IWriteableQue* MessageQueToGui() = 0;
    /// Delivers every complete GUI-to-engine record to the audio master. // [audio thread]
    virtual void ServiceDspRingBuffers() = 0;
    /// Lets waiting engine-side senders write, at most `budget` bytes. // [audio thread]
    virtual void ServiceDspWaiters2(int32_t budget) = 0;
    /// Sends a waiting client's record now, or queues the client for room. // [audio thread]
    virtual void RequestQue(vorn::hosting::QueClient* client, bool immediate) = 0;
    /// A patch automator needs the host's tempo. // [thread that builds the graph]
    virtual void NeedTempo() = 0;
    /// Full path of a file that a module names. // [any thread]
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) = 0;
    /// The folder recorded for a file extension. // [any thread]
    virtual std::wstring getDefaultPath(const std::wstring& extension) = 0;
    /// Asks for a rebuild of the engine. // [any thread]
    virtual void DoAsyncRestart() = 0;
    /// Nothing in the editor. // [audio thread]
    virtual void OnSaveStateDspStalled() = 0;
    /// The output fade asked for by a restart or shutdown has ended. // [audio thread]
    virtual void OnFadeOutComplete() = 0;
    /// Shows a message box. // [GUI thread]
    virtual int32_t MvMessageBox(const std::wstring& text, const std::wstring& title, int32_t flags) = 0;
    /// The module latency map. // [thread that builds the graph, audio thread]
    virtual ModuleLatencies& GetModuleLatencies() = 0;
    /// The map of pin defaults changed while running; null when the shell keeps none. // [audio thread]
    virtual PinDefaultChanges* getExtraPinDefaultChanges() { return nullptr; }
    /// A live I/O module announces itself; the result is handed back to it. // [audio thread]
    virtual int32_t RegisterIoModule(ISpecialIoModule* module) = 0;
    /// A parameter changed in the engine (plug-in form). // [audio thread]
    virtual void onSetParameter(int32_t handle, int32_t field, RawView value, int32_t voice) = 0;
    /// The plug-in's top parameter set ignores program changes. // [audio thread]
    virtual void EnableIgnoreProgramChange() = 0;
    /// True in the editor, false in a plug-in. // [any thread]
    virtual bool isEditor() = 0;
    /// Switches the next run to reproducible random numbers. // [any thread]
    virtual void SetCancellationMode() = 0;

protected:
    ~IMvShellDsp() = default;
};
