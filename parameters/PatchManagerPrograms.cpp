// The manager's 128 programs: switching and copying them, their names, and
// their categories, which live in the ProgramCategory host parameter.

#include <algorithm>

#include "parameters/CPatchManager.h"

namespace
{
constexpr int32_t programCount = 128;

bool inBank(int32_t program)
{
    return program >= 0 && program < programCount;
}

} // namespace

int32_t CPatchManager::getNumPrograms() const
{
    return programCount;
}

// Choosing the current program again returns early, so it neither resends values nor clears the
// modified flag. On a real switch program_ changes first, and a parameter that asks this manager
// for the program while it reacts already gets the new one.
void CPatchManager::SetProgram(int32_t program)
{
    // Anything outside the bank (a stray host value, -1) would put every parameter's effective patch out of range.
    if (program == program_ || !inBank(program))
        return;
    program_ = program;

    for (std::size_t i = 0; i < parameters_.size(); ++i)
    {
        PatchParameter_base* p = parameters_[i].get();
        p->SetProgram();
        // Polyphonic host controls are left out of the resend, as are parameters that have no DSP
        // side or hold no state. SetProgram has still been called on all of them by this point.
        const bool polyphonicHostControl = p->getHostControl() >= 0 && p->isPolyphonic();
        if (!p->instansiateDsp() || !p->isStateful() || polyphonicHostControl)
            continue;
        // Only a parameter with a full set of patches that follows program changes has a value per
        // program; the rest send patch 0. Switching to program 5 sends patch 5 of a parameter with
        // 128 patches, but patch 0 of one with a single patch.
        const int32_t patch = p->getPatchCount() > 127 && !p->ignoreProgramChange() ? program : 0;
        for (int32_t voice = 0; voice < p->getVoiceCount(); ++voice)
            p->UpdateDspValue(patch, voice);
    }
    // The category is rewritten before the flag is cleared, so a modified mark raised by that
    // write would not outlast the switch. The document is told last, when the program, values and
    // flag are all in place.
    UpdateProgramCategory();
    setModified(false);
    if (PatchManagerDocument* services = patchManagerDocument())
        services->notifyApplication(container_, ProgramChangedCode, this);
}

// The source is the current program, so a caller that wants to copy another one has to switch to
// it first.
void CPatchManager::CopyPatch(int32_t first, int32_t last)
{
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        parameters_[i]->CopyPatch(program_, first, last);
}

std::wstring CPatchManager::getProgramNameIndexed(int32_t program) const
{
    if (program == -1)
        program = program_;
    // Names are stored sparsely. A program without an entry yields an empty string, which
    // programNamesListText turns into a numbered fallback.
    auto it = programNames_.find(program);
    return it == programNames_.end() ? std::wstring() : it->second;
}

void CPatchManager::setProgramNameIndexed(std::wstring name, int32_t program)
{
    if (program == -1)
        program = program_;
    if (getProgramNameIndexed(program) == name)
        return;
    // programNamesListText joins the names with commas, so a comma inside one would shift every
    // later entry. "Lead, soft" is stored as "Lead soft".
    std::erase(name, L'=');
    std::erase(name, L',');
    // The comparison is repeated because stripping can turn a new name into the stored one: with
    // "Lead" stored, "Lead," becomes "Lead" and no GUI update is sent.
    auto it = programNames_.find(program);
    if (it != programNames_.end() && it->second == name)
        return;
    programNames_[program] = std::move(name);

    if (PatchParameter_base* list = GetHostGeneratedParameter(HC_PROGRAM_NAMES_LIST, false, container_, L""))
        list->UpdateGui(FT_VALUE, 0);
    // Any rename refreshes the list, but the single name parameter shows the current program and
    // needs a refresh only when that one was renamed.
    if (program == program_)
    {
        if (PatchParameter_base* current = GetHostGeneratedParameter(HC_PROGRAM_NAME, false, container_, L""))
            current->UpdateGui(FT_VALUE, 0);
    }
}

std::wstring CPatchManager::getProgramCategoryIndexed(int32_t program)
{
    if (program == -1)
        program = program_;
    PatchParameter_base* category = GetHostGeneratedParameter(HC_PROGRAM_CATEGORY, false, container_, L"");
    // A missing category parameter and a program outside the bank both read as an empty category,
    // so callers cannot tell these cases from a program that has none.
    if (!category || !inBank(program))
        return {};
    return category->GetValueString(FT_VALUE, 0, program);
}

void CPatchManager::setProgramCategoryIndexed(std::wstring category, int32_t program)
{
    if (program == -1)
        program = program_;
    PatchParameter_base* parameter = GetHostGeneratedParameter(HC_PROGRAM_CATEGORY, false, container_, L"");
    if (!parameter || !inBank(program))
        return;
    // The size is in bytes and leaves out the terminator: "Bass" is passed as 16 bytes where
    // wchar_t is 4 bytes wide.
    parameter->SetValueRaw(FT_VALUE, category.data(), static_cast<int32_t>(category.size() * sizeof(wchar_t)), 0,
                           program);
    if (program == program_)
        parameter->UpdateGui(FT_VALUE, 0);
}

// Writes the current program's category back unchanged with patch -1, the effective patch. The
// text stays the same; what matters is that the parameter goes through its handling of a write
// again after a program switch.
void CPatchManager::UpdateProgramCategory()
{
    PatchParameter_base* parameter = GetHostGeneratedParameter(HC_PROGRAM_CATEGORY, false, container_, L"");
    if (!parameter)
        return;
    // The bytes are held in a separate vector, so the write below does not read from the storage
    // it is replacing.
    const std::vector<char> current = parameter->GetValueRaw(FT_VALUE, 0, program_);
    parameter->SetValueRaw(FT_VALUE, current.data(), static_cast<int32_t>(current.size()), 0, -1);
}

void CPatchManager::UpdateProgramCategoryList()
{
    PatchParameter_base* parameter = GetHostGeneratedParameter(HC_PROGRAM_CATEGORY, false, container_, L"");
    if (parameter)
        updateProgramCategoryListItem(parameter->GetValueString(FT_VALUE, 0, -1), -1);
}

// The category text is not stored here. It only sets the lookup flag, which is true when there is
// a category to list and false when the text is empty.
void CPatchManager::updateProgramCategoryListItem(const std::wstring& category, int32_t)
{
    if (PatchParameter_base* list =
            GetHostGeneratedParameter(HC_PROGRAM_CATEGORIES_LIST, !category.empty(), container_, L""))
        list->UpdateGui(FT_VALUE, 0);
}

void CPatchManager::OnSetHostControl(int32_t hostControl, int32_t, int32_t, const void*, int32_t)
{
    if (hostControl == HC_PROGRAM_CATEGORY)
        UpdateProgramCategoryList();
}

void CPatchManager::setModified(bool modified)
{
    programModified_ = modified;
    // The flag's parameter belongs to a container's programs; a manager outside a document keeps the flag alone.
    if (!container_)
        return;
    if (PatchParameter_base* flag = GetHostGeneratedParameter(HC_PROGRAM_MODIFIED, true, container_, L""))
    {
        // The flag travels as a single byte, 0 or 1, which is the raw form a bool parameter uses.
        const char byte = modified ? 1 : 0;
        flag->SetValueRaw(FT_VALUE, &byte, 1, 0, -1);
    }
}

bool CPatchManager::isModified() const
{
    return programModified_;
}

// Without a document there is nobody to carry out the command, and it is dropped silently.
void CPatchManager::DoHostCommand(int32_t command)
{
    if (PatchManagerDocument* services = patchManagerDocument())
        services->doHostCommand(container_, command);
}

void CPatchManager::onContainerIgnoreProgramChangeUpdate()
{
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        parameters_[i]->onSetIgnoreProgramChange();
}

std::wstring CPatchManager::programNamesListText() const
{
    std::wstring list;
    // Every program gets an entry, named or not, so an entry's position in the list is its program
    // index.
    for (int32_t program = 0; program < programCount; ++program)
    {
        if (program > 0)
            list += L',';
        std::wstring name = getProgramNameIndexed(program);
        if (name.empty())
        {
            // Numbers shown to the user start at 1 and are padded to three digits: program 0 gives
            // "Patch 001", program 99 gives "Patch 100". The size test keeps the unsigned
            // subtraction from wrapping.
            std::wstring number = std::to_wstring(program + 1);
            name = L"Patch " + std::wstring(number.size() < 3 ? 3 - number.size() : 0, L'0') + number;
        }
        list += name;
    }
    return list;
}

std::wstring CPatchManager::programCategoriesListText()
{
    std::wstring list;
    for (int32_t program = 0; program < programCount; ++program)
    {
        if (program > 0)
            list += L',';
        // An empty category still keeps its place between commas. With categories on programs 0
        // and 2 only, the text begins "Bass,,Lead".
        list += getProgramCategoryIndexed(program);
    }
    return list;
}
