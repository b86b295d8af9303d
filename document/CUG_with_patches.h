#pragma once

// A module with programs of its own: the base of containers and of modules
// hosting a controller. Its own answers are those of a module without program
// storage; it runs the patch commands (load or save a preset or a bank through
// file dialogs) on top of whatever storage a derived class overrides.
//
// GUI thread only.

#include <string>

#include "document/CUG.h"

namespace vorn::api
{
class IFileDialog;
}

class CUG_with_patches : public CUG
{
public:
    explicit CUG_with_patches(Module_Info* description);
    ~CUG_with_patches() override;

    virtual bool ProgramsAreChunks() { return true; }
    /// The patch commands: 1 copy, 2 load preset, 3 save preset, 4 load bank, 5 save bank.
    virtual void DoHostCommand(int command);
    virtual void CopyPatch(int, int) {}
    virtual void SaveParam(bool, const std::wstring&) {}
    virtual void LoadParam(bool, const std::wstring&) {}
    virtual int VstUniqueID(bool) { return 0; }
    virtual int FileVersion() { return 0; }
    virtual int GetProgram() { return 0; }
    virtual void SetProgram(int) {}
    virtual void setProgramName(const std::wstring&) {}
    /// Reads a preset (single) or a bank file into the programs. // [GUI thread]
    virtual void ImportPreset(const std::string& fileName, bool single) { (void)fileName, (void)single; }
    /// Writes one program (-1 the current one) or the bank to the file. // [GUI thread]
    virtual void ExportPreset(const std::string& fileName, bool single, int program)
    {
        (void)fileName, (void)single, (void)program;
    }
    virtual std::wstring getProgramName() { return {}; }
    virtual std::wstring GetProgramNameIndexed(int) { return {}; }
    virtual int GetnumPrograms() { return 128; }
    virtual int GetChunk(void**, bool) { return 0; }
    virtual void SetChunk(void*, int, bool) {}
    virtual bool IsResizeable() { return false; }

    /// LoadChunk or LoadParam, as the programs are kept.
    void LoadPatches(bool isPreset, const std::wstring& path);
    /// SaveChunk or SaveParam, as the programs are kept.
    void SavePatches(bool isPreset, const std::wstring& path);
    /// Asks for a preset or bank file and imports it; the path is not used.
    void LoadChunk(bool isPreset, const std::wstring& path);
    /// Exports to the path when its extension names a preset or bank format; otherwise writes nothing.
    void SaveChunk(bool isPreset, const std::wstring& path);
    /// The patch-copy dialog, which does nothing here.
    void DoPatchCopy() {}
    /// Every program's name followed by ",".
    std::wstring getProgramNameList();
    /// Patch copy, the preset and bank commands and program selection (34927 to 35054).
    void OnMenuCommand(int viewType, unsigned id, PointL point) override;

private:
    /// Makes the host's file dialog of that type the pending one; null without a host or dialog.
    vorn::api::IFileDialog* openPendingDialog(int type);
    void savePresetDialog();
    void saveBankDialog();

    vorn::api::IFileDialog* pendingDialog_ = nullptr;
};
