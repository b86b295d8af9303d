#pragma once

// A module with programs of its own: the base of containers and of modules
// hosting a controller. This core answers with the neutral defaults.

#include "document/CUG.h"

class CUG_with_patches : public CUG
{
public:
    using CUG::CUG;

    virtual bool ProgramsAreChunks() { return true; }
    virtual void DoHostCommand(int) {}
    virtual void CopyPatch(int, int) {}
    virtual void SaveParam() {}
    virtual void LoadParam() {}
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
};
