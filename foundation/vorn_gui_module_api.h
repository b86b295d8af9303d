#pragma once
// The older GUI-module interfaces: what a module's GUI part implements (version
// 1, IMpUserInterface; version 2, IMpUserInterface2 and IMpUserInterface2B) and
// the host interfaces it is given. GUI parts in plug-in files are compiled
// apart from the program, so every slot order here is a binary contract: never
// insert, remove or reorder a slot. No interface has a virtual destructor.
//
// Calling order: the host creates the part (factory sub-types 1 and 2), calls
// setHost, then initialize, then sets and notifies pins and forwards messages
// from the audio part. Everything runs on the GUI thread.
//
// Texts of the version-1 host are wide; those of the version-2 host UTF-8.

#include "foundation/vorn_api.h"
#include "foundation/vorn_file_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_module_api.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

namespace vorn {

/// A version-1 GUI part.
class IMpUserInterface : public IMpUnknown {
public:
    /// After setHost, before any pin call. [GUI thread]
    virtual ReturnCode initialize() = 0;
    /// A pin value from the document or the audio part; no change callback. [GUI thread]
    virtual ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, void* data) = 0;
    /// The pin's change callback runs. [GUI thread]
    virtual ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) = 0;
    /// A message from the audio part. [GUI thread]
    virtual ReturnCode receiveMessageFromAudio(std::int32_t id, std::int32_t size, void* data) = 0;
    virtual ReturnCode onCreateContextMenu() = 0;
    virtual ReturnCode onContextMenu(std::int32_t selection) = 0;

    /// {CACB3203-4A57-4209-9E00-0C4B950457F6}
    static constexpr MpGuid guid = MP_IID_GUI_PLUGIN;

protected:
    ~IMpUserInterface() = default;
};

/// A version-2 GUI part.
class IMpUserInterface2 : public IMpUnknown {
public:
    /// The host object; the part asks it for MP_IID_UI_HOST2 (and MP_IID_UI_HOST). [GUI thread]
    virtual ReturnCode setHost(IMpUnknown* host) = 0;
    virtual ReturnCode initialize() = 0;
    virtual ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) = 0;
    virtual ReturnCode receiveMessageFromAudio(std::int32_t id, std::int32_t size, const void* data) = 0;
    virtual ReturnCode populateContextMenu(float x, float y, IMpUnknown* menuItemSink) = 0;
    virtual ReturnCode onContextMenu(std::int32_t selection) = 0;
    virtual ReturnCode getToolTip(float x, float y, IMpUnknown* returnText) = 0;

    /// {9CD06775-F5C2-4321-812D-0958153294B8}
    static constexpr MpGuid guid = MP_IID_GUI_PLUGIN2;

protected:
    ~IMpUserInterface2() = default;
};

/// A version-2 GUI part whose pins can be notified.
class IMpUserInterface2B : public IMpUserInterface2 {
public:
    /// The pin's change callback runs. [GUI thread]
    virtual ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) = 0;

    /// {21B0EC11-6B66-4B72-928E-77E93A31A628}
    static constexpr MpGuid guid = MP_IID_GUI_PLUGIN2B;

protected:
    ~IMpUserInterface2B() = default;
};

/// Takes the items a version-2 GUI part adds to a context menu.
class IMpContextItemSink : public IMpUnknown {
public:
    /// One item, UTF-8; the part hears the choice through its onContextMenu. [GUI thread]
    virtual ReturnCode AddItem(const char* text, std::int32_t id, std::int32_t flags) = 0;

    /// {BC152E7E-7FB8-4921-84EE-BED7CFD9A897}
    static constexpr MpGuid guid{0xBC152E7E, 0x7FB8, 0x4921, {0x84, 0xEE, 0xBE, 0xD7, 0xCF, 0xD9, 0xA8, 0x97}};

protected:
    ~IMpContextItemSink() = default;
};

/// The version-1 host of a GUI part.
class IMpUserInterfaceHost : public IMpUnknown {
public:
    virtual ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, void* data, std::int32_t voice) = 0;
    virtual ReturnCode sendMessageToAudio(std::int32_t id, std::int32_t size, void* data) = 0;
    virtual ReturnCode setIdleTimer(std::int32_t active) = 0;
    virtual ReturnCode getHandle(std::int32_t& returnHandle) = 0;
    virtual ReturnCode getHostId(std::int32_t maxChars, wchar_t* returnString) = 0;
    virtual ReturnCode getHostVersion(std::int32_t& returnVersion) = 0;
    virtual ReturnCode createPinIterator(IMpPinIterator** returnIterator) = 0;
    virtual ReturnCode resolveFilename(const wchar_t* shortFilename, std::int32_t maxChars, wchar_t* returnFullFilename) = 0;
    virtual ReturnCode addContextMenuItem(wchar_t* menuText, std::int32_t index, std::int32_t flags) = 0;
    virtual ReturnCode getPinCount(std::int32_t& returnCount) = 0;
    virtual ReturnCode openProtectedFile(const wchar_t* shortFilename, IProtectedFile** file) = 0;

    /// {174F9DDC-1850-40DB-BAF0-E0B41D079645}
    static constexpr MpGuid guid = MP_IID_UI_HOST;

protected:
    ~IMpUserInterfaceHost() = default;
};

/// The version-2 host of a GUI part.
class IMpUserInterfaceHost2 : public IMpUnknown {
public:
    virtual ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) = 0;
    virtual ReturnCode createPinIterator(IMpPinIterator** returnIterator) = 0;
    virtual ReturnCode getHandle(std::int32_t& returnHandle) = 0;
    virtual ReturnCode sendMessageToAudio(std::int32_t id, std::int32_t size, const void* data) = 0;
    virtual ReturnCode ClearResourceUris() = 0;
    virtual ReturnCode RegisterResourceUri(const char* resourceName, const char* resourceType, IString* returnUri) = 0;
    virtual ReturnCode OpenUri(const char* fullUri, IProtectedFile2** returnStream) = 0;
    virtual ReturnCode FindResourceU(const char* resourceName, const char* resourceType, IString* returnUri) = 0;
    virtual ReturnCode LoadPresetFile_DEPRECATED(const char* presetFilePath) = 0;

    /// {DE009D92-E281-4F92-9996-200F49690028}
    static constexpr MpGuid guid = MP_IID_UI_HOST2;

protected:
    ~IMpUserInterfaceHost2() = default;
};

}  // namespace vorn
