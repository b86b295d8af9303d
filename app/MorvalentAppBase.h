#pragma once

// The application object of both programs: it owns the settings record and
// answers the file-name, setting and vendor questions of documents and modules.
//
// GUI thread only.

#include <string>

#include "app/ApplicationBase.h"
#include "app/ApplicationSettings.h"

class CMorvalentAppBase : public ApplicationBase
{
public:
    /// An application with the settings at their defaults. // [GUI thread]
    CMorvalentAppBase();

    /// Writes the settings file; nothing here. // [GUI thread]
    virtual void SaveSettings() {}

    /// The full path of a name stored in a document; absolute names and URLs come back as they are. // [GUI thread]
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& defaultExtension) override;
    /// ResolveFilename into a buffer of `bufferLength` characters: 0, or -1 and an empty text when it does not fit. // [GUI thread]
    int resolveFilename(const wchar_t* name, int bufferLength, wchar_t* out) override;
    /// The short form a document stores for a full path (UTF-8). // [GUI thread]
    std::string ShortenFilename(std::string fullPath, std::string defaultExtension) override;
    /// "AudioPath", "MidiPath" and "ModulePath" from the settings; the base's answer for any other key. // [GUI thread]
    std::wstring getSettingString(const wchar_t* key) override;

    /// The valid code made from the stored one; the setting stays as it is. // [GUI thread]
    std::string getVendor4charCode() override;
    /// Stores the valid form of `code` and returns it. // [GUI thread]
    std::string setVendor4charCodeSanitized(std::string code) override;
    /// The vendor name exported plug-ins carry. // [any thread]
    std::wstring getVendor() const { return L"Morvalent"; }
    /// Opens a help topic; no help viewer exists on this platform. // [GUI thread]
    void DoHelp(std::wstring topic, int) override;
    /// Stores the undo setting and applies it to the history, which is cleared. // [GUI thread]
    void SetUndoEnabled(bool enabled);

    ApplicationSettings settings;
};
