/*
 * Connects host parameters to the patch manager, with nothing cached on the way. SetValueRaw in
 * the template turns raw bytes into an integer or text and passes it to SetValue here;
 * GetValueImpl calls GetValue for the opposite path. Without a manager, writes do nothing and
 * reads give 0, -1 or empty text. The constructors set only the name and, where there is one, the
 * range or enum list.
 */
#include "parameters/PatchParameter_host.h"

#include <algorithm>
#include <utility>

#include "parameters/CPatchManager.h"

PatchParameter_host_Program::PatchParameter_host_Program()
{
    setName(L"Program");
    metaData_.setRangeMinimum(0);
    metaData_.setRangeMaximum(127);
}

int32_t PatchParameter_host_Program::GetValue(int32_t)
{
    return getPatchManager() ? getPatchManager()->GetProgram() : 0;
}

void PatchParameter_host_Program::SetValue(int32_t value, int32_t)
{
    if (getPatchManager())
        getPatchManager()->SetProgram(value);
}

void PatchParameter_host_Program::setValueNormalised(float normalised)
{
    // The cast drops the fraction: 0.5 gives 63.5 and so program 63, and only 1.0 reaches 127. An
    // input of 1.2 gives 152, which the clamp brings back to 127.
    const auto program = static_cast<int32_t>(normalised * 127.0f);
    SetValue(std::clamp(program, 0, 127), 0);
}

PatchParameter_host_ProgramName::PatchParameter_host_ProgramName()
{
    setName(L"Program Name");
}

std::wstring PatchParameter_host_ProgramName::GetValue(int32_t)
{
    // Index -1 asks for the current program, and SetValue uses the same index to rename it.
    return getPatchManager() ? getPatchManager()->getProgramNameIndexed(-1) : std::wstring();
}

void PatchParameter_host_ProgramName::SetValue(std::wstring value, int32_t)
{
    if (getPatchManager())
        getPatchManager()->setProgramNameIndexed(std::move(value), -1);
}

PatchParameter_host_ProgramNamesList::PatchParameter_host_ProgramNamesList()
{
    setName(L"Program Names List");
}

std::wstring PatchParameter_host_ProgramNamesList::GetValue(int32_t)
{
    return getPatchManager() ? getPatchManager()->programNamesListText() : std::wstring();
}

PatchParameter_host_ProgramCategoriesList::PatchParameter_host_ProgramCategoriesList()
{
    setName(L"Program Categories List");
}

std::wstring PatchParameter_host_ProgramCategoriesList::GetValue(int32_t)
{
    return getPatchManager() ? getPatchManager()->programCategoriesListText() : std::wstring();
}

PatchParameter_host_MidiChannelIn::PatchParameter_host_MidiChannelIn()
{
    setName(L"Midi Channel In");
    metaData_.setRangeMinimum(0);
    metaData_.setRangeMaximum(16);
}

int32_t PatchParameter_host_MidiChannelIn::GetValue(int32_t)
{
    // The -1 lies outside the range 0 to 16, so a missing manager cannot be mistaken for channel
    // 0.
    return getPatchManager() ? getPatchManager()->getMidiChannel() : -1;
}

void PatchParameter_host_MidiChannelIn::SetValue(int32_t value, int32_t)
{
    if (getPatchManager())
        getPatchManager()->setMidiChannel(value);
}

PatchParameter_host_PatchCommands::PatchParameter_host_PatchCommands(std::wstring name, const std::wstring& enumList)
{
    setName(std::move(name));
    metaData_.setEnumList(enumList);
}

void PatchParameter_host_PatchCommands::SetValue(int32_t command, int32_t)
{
    if (getPatchManager())
        getPatchManager()->DoHostCommand(command);
}
