#pragma once

// What the engine runtime asks of the application that owns it: the receiver
// of the engine-to-GUI queue, file names and folders, message boxes, its timer
// tick (while the runtime waits for the engine to stop), the restart after an
// immediate restart, and the MIDI driver with the devices chosen in the settings.

#include <string>

#include "foundation/message_queues.h"

class IMidiDriver;

class IRuntimeApplication : public vorn::hosting::interThreadQueUser
{
public:
    /// The full path of a file a module names. // [any thread]
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) = 0;
    /// The folder recorded for an extension. // [any thread]
    virtual std::wstring getDefaultPath(const std::wstring& extension) = 0;
    /// Shows a message box now. // [GUI thread]
    virtual void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) = 0;
    /// Shows a message box later on the GUI thread. // [any thread]
    virtual void DeferredMessageBox(const wchar_t* text, int flags) = 0;
    /// Runs the engine again when "done" arrives. // [audio thread]
    virtual void DoImmediateRestartAsync() = 0;
    /// One application tick: it services the queues. // [GUI thread]
    virtual bool OnTimer() = 0;
    /// The MIDI driver, or null. // [GUI thread]
    virtual IMidiDriver* midiDriver() = 0;
    /// The MIDI output device of the settings. // [GUI thread]
    virtual std::string midiOutputDeviceId() = 0;
    /// The MIDI input devices of the settings. // [GUI thread]
    virtual std::string midiInputDeviceIds() = 0;

protected:
    ~IRuntimeApplication() = default;
};
